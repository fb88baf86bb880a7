// What the loop benchmarks play and how they hear it: a sweep whose frequency tells the source
// time, and parec recording the default sink's monitor (float stereo at the engine's rate).
#pragma once

#include <QByteArray>
#include <QProcess>

#include <chrono>
#include <cstddef>
#include <vector>

namespace brivano::audio {
class AudioEngine;
}

namespace brivano::bench {

// The sweep: kSweepFrom Hz at 0 s, rising kSweepRate Hz per second, for kSweepSeconds.
constexpr double kSweepFrom = 200.0;
constexpr double kSweepRate = 400.0;
constexpr double kSweepSeconds = 8.0;

// Interleaved stereo at 0.4 of full scale.
std::vector<float> sweep();

class Recorder {
public:
    Recorder() = default;
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
    ~Recorder();

    // Starts parec on the default sink's monitor; true once it delivers.
    bool start();
    // Records for `wait`, keeping parec's pipe empty.
    void recordFor(std::chrono::milliseconds wait);
    // The left channel recorded so far, from frame `from` on.
    std::vector<float> left(std::size_t from = 0);
    std::size_t frames();

private:
    QProcess m_parec;
    QByteArray m_bytes;
};

// Opens the engine's system output and starts the recorder; says on stderr what failed.
bool startPlayingAndRecording(audio::AudioEngine& engine, Recorder& recorder);

// One period of the recorded sweep, between two rising zero crossings: where (output seconds)
// and the source time of the sweep heard there.
struct Heard {
    double at;
    double source;
};
std::vector<Heard> heardTimes(const std::vector<float>& left);

} // namespace brivano::bench
