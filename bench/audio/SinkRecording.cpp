/*
 * Generates the test sweep, records the default sink's monitor through parec, and turns a
 * recording back into the source times heard. The caller sets up output and recording with
 * startPlayingAndRecording, notes frames() as a starting frame, drives recordFor while playing,
 * then reads left(from) and passes it to heardTimes, which inverts the sweep's frequency ramp.
 */
#include "SinkRecording.h"

#include "audio/AudioEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>

namespace brivano::bench {

using audio::kSampleRate;
using Clock = std::chrono::steady_clock;

std::vector<float> sweep() {
    // The frequency rises linearly, kSweepFrom + kSweepRate * t, so the phase is its integral and
    // each frequency heard maps back to one source time.
    const auto frames = static_cast<std::size_t>(kSweepSeconds * kSampleRate);
    std::vector<float> s(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        s[2 * i] = s[2 * i + 1] = static_cast<float>(
            0.4 * std::sin(2.0 * std::numbers::pi * (kSweepFrom * t + kSweepRate * t * t / 2.0)));
    }
    return s;
}

bool Recorder::start() {
    QProcess sink;
    sink.start("pactl", {"get-default-sink"});
    if (!sink.waitForFinished(5000))
        return false;
    const QString name = QString::fromUtf8(sink.readAllStandardOutput()).trimmed();
    // The monitor carries what the sink plays, in the raw stereo float32 layout that left() and
    // frames() decode at 8 bytes per frame.
    m_parec.start("parec", {"-d", name + ".monitor", "--format=float32le", "--rate=44100",
                            "--channels=2", "--raw", "--latency-msec=20"});
    if (!m_parec.waitForStarted(5000))
        return false;
    // Succeeds only once parec has delivered data, so recording is already flowing when playback
    // is measured.
    while (m_bytes.isEmpty() && m_parec.waitForReadyRead(5000))
        m_bytes += m_parec.readAllStandardOutput();
    return !m_bytes.isEmpty();
}

void Recorder::recordFor(std::chrono::milliseconds wait) {
    const auto until = Clock::now() + wait;
    for (auto now = Clock::now(); now < until; now = Clock::now()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now);
        // Each wait is capped at 20 ms so the loop returns close to the deadline.
        m_parec.waitForReadyRead(static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 20)));
        m_bytes += m_parec.readAllStandardOutput();
    }
}

std::vector<float> Recorder::left(std::size_t from) {
    m_bytes += m_parec.readAllStandardOutput();
    const auto* f = reinterpret_cast<const float*>(m_bytes.constData());
    std::vector<float> mono;
    // A trailing partial frame is left out by the division; `from` is a frame count taken earlier
    // from frames().
    for (auto i = static_cast<qsizetype>(from); i < m_bytes.size() / 8; ++i)
        mono.push_back(f[2 * i]);
    return mono;
}

std::size_t Recorder::frames() {
    m_bytes += m_parec.readAllStandardOutput();
    return static_cast<std::size_t>(m_bytes.size() / 8);
}

Recorder::~Recorder() {
    m_parec.terminate();
    m_parec.waitForFinished(2000);
}

bool startPlayingAndRecording(audio::AudioEngine& engine, Recorder& recorder) {
    if (!engine.init(audio::makeSystemOutput())) {
        std::fprintf(stderr, "no output device (error %d)\n", static_cast<int>(engine.lastError()));
        return false;
    }
    if (!recorder.start()) {
        std::fprintf(stderr, "parec records nothing from the default sink's monitor\n");
        return false;
    }
    return true;
}

std::vector<Heard> heardTimes(const std::vector<float>& left) {
    std::vector<Heard> raw;
    double previous = -1.0;
    for (std::size_t i = 1; i < left.size(); ++i) {
        // Only rising crossings with a real step count, once per cycle.
        if (left[i - 1] < 0.0f && left[i] >= 0.0f && std::fabs(left[i] - left[i - 1]) > 0.01f) {
            // Sub-frame position by linear interpolation: -0.1 then 0.3 puts the crossing 0.25
            // frame after i - 1.
            const double at = static_cast<double>(i) - 1.0 + left[i - 1] / (left[i - 1] - left[i]);
            // Cycles longer than 10 ms are taken as a gap: nothing is recorded for them, and
            // counting restarts from this crossing.
            if (previous >= 0.0 && at - previous < 0.01 * kSampleRate) {
                const double hz = kSampleRate / (at - previous);
                raw.push_back(
                    {(at + previous) / 2.0 / kSampleRate, (hz - kSweepFrom) / kSweepRate});
            }
            previous = at;
        }
    }
    // The median of a few neighbours: a crossing blurred by the seam's crossfade, or by a gap
    // where the device fell silent, says nothing.
    constexpr std::size_t kSide = 4;
    std::vector<Heard> heard;
    // The first and last kSide crossings lack a full window and are dropped.
    for (std::size_t i = kSide; i + kSide < raw.size(); ++i) {
        std::vector<double> near;
        for (std::size_t k = i - kSide; k <= i + kSide; ++k)
            near.push_back(raw[k].source);
        std::nth_element(near.begin(), near.begin() + kSide, near.end());
        heard.push_back({raw[i].at, near[kSide]});
    }
    return heard;
}

} // namespace brivano::bench
