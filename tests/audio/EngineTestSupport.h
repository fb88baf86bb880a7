// Generated signals, a null-output engine harness and the measurements the engine tests use.
#pragma once

#include "audio/AudioEngine.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace brivano::test {

using Samples = std::vector<float>; // interleaved stereo at 44100 Hz

// A sine of `hz` on the left channel and `rightSign` times it on the right.
Samples sine(double seconds, double hz, double amplitude = 0.5, float rightSign = 1.0f);
// A rising sweep: the frequency heard tells which source time is heard.
constexpr double kSweepStart = 300.0; // Hz
constexpr double kSweepRate = 300.0;  // Hz per second
constexpr double kSweepSeconds = 5.0;
Samples sweep(double seconds);
// The source time at which the sweep has frequency `hz`.
inline double sweepTimeOf(double hz) {
    return (hz - kSweepStart) / kSweepRate;
}
// What the loop's seam makes of frame `i` of a passage [start, end) of `source`: the source there,
// faded in with equal power over what followed the end (silence past the end of the source).
float loopSeamSample(const Samples& source, std::int64_t start, std::int64_t end, std::int64_t i,
                     int ch);
// Deterministic noise, left and right independent.
Samples noise(double seconds, std::uint32_t seed = 1);
// Silence with 20 ms bursts of 1 kHz starting at each multiple of `every` seconds (from `every`).
Samples bursts(double seconds, double every);

std::vector<float> channel(const Samples& s, int ch);
std::vector<float> slice(const std::vector<float>& mono, std::size_t from, std::size_t count);

// Frequency of the strongest component within `span` (a fraction) of `expectedHz`, accurate to
// a small fraction of a hertz on a second or more of signal. A tone far from the expected one
// comes out at the edge of the searched range.
double peakFrequencyNear(const std::vector<float>& mono, double expectedHz, double span = 0.1);
double rms(const std::vector<float>& mono);
// Largest |x[i+1] - 2 x[i] + x[i-1]| relative to what a clean sine of `hz` at the signal's peak
// level has: about 1 for smooth sound up to `hz`, far above for a click (a step of the waveform).
double roughness(const std::vector<float>& mono, double hz);

// Both stretchers, for tests that must hold with either; and a stream switched to one.
inline constexpr audio::StretchEngine kStretchers[] = {audio::StretchEngine::Standard,
                                                       audio::StretchEngine::Finer};
const char* stretcherName(audio::StretchEngine engine);
bool useStretcher(audio::AudioEngine& engine, audio::StreamHandle stream,
                  audio::StretchEngine stretcher);

// An engine on a NullOutput, and the means to pull its output. With `deviceLatency` the output
// reports that many frames between writing a frame and its being heard, as a real device does.
class EngineHarness {
public:
    explicit EngineHarness(std::int64_t deviceLatency = 0);
    audio::AudioEngine engine;
    audio::NullOutput* output = nullptr;

    audio::StreamHandle load(Samples samples);
    // Pulls `frames` frames of output.
    Samples pull(std::int64_t frames, int block = 512);
    // Pulls until `stream` has stopped by itself, returning only the frames it played.
    Samples pullToEnd(audio::StreamHandle stream, int block = 4096);
    // The output says it went away for `reason` (as a killed sound server), until it starts again.
    void loseOutput(const std::string& reason);

private:
    std::string* m_lost = nullptr;
};

} // namespace brivano::test
