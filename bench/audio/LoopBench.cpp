// The loop through the real sound path: what the null sink played, recorded from its monitor with
// parec, is a sweep whose frequency tells the source time heard.
//
//   bench_live loop [PASSES]   a 2.000 s passage looped at tempo 0, -30 and +30: its period as
//                              heard, the longest silence and the underruns
//   bench_live points          positions taken while a sweep plays, at the moments 3.37 s and
//                              5.81 s are heard, set as the loop: where the loop heard starts
//                              and ends
#include "LoopBench.h"

#include "audio/AudioEngine.h"
#include "audio/MemoryDecoder.h"

#include <QProcess>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <thread>
#include <vector>

namespace brivano::bench {

namespace {

using namespace brivano::audio;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The sweep: kFrom Hz at 0 s, rising kRate Hz per second, for kSeconds.
constexpr double kFrom = 200.0;
constexpr double kRate = 400.0;
constexpr double kSeconds = 8.0;

std::vector<float> sweep() {
    const auto frames = static_cast<std::size_t>(kSeconds * kSampleRate);
    std::vector<float> s(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        s[2 * i] = s[2 * i + 1] = static_cast<float>(
            0.4 * std::sin(2.0 * std::numbers::pi * (kFrom * t + kRate * t * t / 2.0)));
    }
    return s;
}

// parec on the default sink's monitor: float stereo at 44100 Hz.
class Recorder {
public:
    bool start() {
        QProcess sink;
        sink.start("pactl", {"get-default-sink"});
        if (!sink.waitForFinished(5000))
            return false;
        const QString name = QString::fromUtf8(sink.readAllStandardOutput()).trimmed();
        m_parec.start("parec", {"-d", name + ".monitor", "--format=float32le", "--rate=44100",
                                "--channels=2", "--raw", "--latency-msec=20"});
        if (!m_parec.waitForStarted(5000))
            return false;
        while (m_bytes.isEmpty() && m_parec.waitForReadyRead(5000))
            m_bytes += m_parec.readAllStandardOutput();
        return !m_bytes.isEmpty();
    }
    // Records for `wait`, keeping parec's pipe empty.
    void recordFor(std::chrono::milliseconds wait) {
        const auto until = Clock::now() + wait;
        for (auto now = Clock::now(); now < until; now = Clock::now()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now);
            m_parec.waitForReadyRead(
                static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 20)));
            m_bytes += m_parec.readAllStandardOutput();
        }
    }
    // The left channel recorded so far, from `from` on.
    std::vector<float> left(std::size_t from = 0) {
        m_bytes += m_parec.readAllStandardOutput();
        const auto* f = reinterpret_cast<const float*>(m_bytes.constData());
        std::vector<float> mono;
        for (auto i = static_cast<qsizetype>(from); i < m_bytes.size() / 8; ++i)
            mono.push_back(f[2 * i]);
        return mono;
    }
    std::size_t frames() {
        m_bytes += m_parec.readAllStandardOutput();
        return static_cast<std::size_t>(m_bytes.size() / 8);
    }
    ~Recorder() {
        m_parec.terminate();
        m_parec.waitForFinished(2000);
    }

private:
    QProcess m_parec;
    QByteArray m_bytes;
};

// One period of the recorded tone, between two rising zero crossings: where (output seconds)
// and the source time of the sweep heard there.
struct Heard {
    double at;
    double source;
};

std::vector<Heard> heardTimes(const std::vector<float>& left) {
    std::vector<Heard> raw;
    double previous = -1.0;
    for (std::size_t i = 1; i < left.size(); ++i) {
        if (left[i - 1] < 0.0f && left[i] >= 0.0f && std::fabs(left[i] - left[i - 1]) > 0.01f) {
            const double at = static_cast<double>(i) - 1.0 + left[i - 1] / (left[i - 1] - left[i]);
            if (previous >= 0.0 && at - previous < 0.01 * kSampleRate) {
                const double hz = kSampleRate / (at - previous);
                raw.push_back({(at + previous) / 2.0 / kSampleRate, (hz - kFrom) / kRate});
            }
            previous = at;
        }
    }
    // The median of a few neighbours: a crossing blurred by the seam's crossfade, or by a gap
    // where the device fell silent, says nothing.
    constexpr std::size_t kSide = 4;
    std::vector<Heard> heard;
    for (std::size_t i = kSide; i + kSide < raw.size(); ++i) {
        std::vector<double> near;
        for (std::size_t k = i - kSide; k <= i + kSide; ++k)
            near.push_back(raw[k].source);
        std::nth_element(near.begin(), near.begin() + kSide, near.end());
        heard.push_back({raw[i].at, near[kSide]});
    }
    return heard;
}

// The passes heard, each a line source = ratio * at + offset fitted to its inner part, and the
// seams between them (output seconds where the heard source falls back).
struct Pass {
    double offset = 0.0;
    double seamBefore = 0.0; // output seconds of the seam that starts it
    double seamAfter = 0.0;  // and of the one that ends it
};

std::vector<Pass> passes(const std::vector<Heard>& heard, double ratio, double start, double end) {
    std::vector<Pass> found;
    // Seams: the heard source falls back by more than half the passage.
    std::vector<double> seams;
    const double half = (end - start) / 2.0;
    double high = -1.0, highAt = 0.0;
    for (const Heard& h : heard) {
        // A seam is followed by a whole pass (at least half of one before the next seam).
        const bool afterPass = seams.empty() || h.at - seams.back() > half / ratio;
        if (h.source < high - half && afterPass) {
            seams.push_back((highAt + h.at) / 2.0);
            high = -1.0;
        }
        if (h.source > high) {
            high = h.source;
            highAt = h.at;
        }
    }
    for (std::size_t k = 0; k + 1 < seams.size(); ++k) {
        // Inside the pass, away from both seams and the sweep's crossfades.
        double sum = 0.0;
        int n = 0;
        for (const Heard& h : heard) {
            if (h.at > seams[k] + 0.05 && h.at < seams[k + 1] - 0.05 &&
                std::fabs(h.source - (start + end) / 2.0) < (end - start) / 2.0) {
                sum += h.source - ratio * h.at;
                ++n;
            }
        }
        if (n > 0)
            found.push_back({sum / n, seams[k], seams[k + 1]});
    }
    return found;
}

// The longest run of near-silence, in ms.
double longestSilenceMs(const std::vector<float>& left) {
    std::size_t run = 0, longest = 0;
    for (float v : left) {
        run = std::fabs(v) < 0.005f ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return 1000.0 * static_cast<double>(longest) / kSampleRate;
}

bool startPlayingAndRecording(AudioEngine& engine, Recorder& recorder) {
    if (!engine.init(makeSystemOutput())) {
        std::fprintf(stderr, "no output device (error %d)\n", static_cast<int>(engine.lastError()));
        return false;
    }
    if (!recorder.start()) {
        std::fprintf(stderr, "parec records nothing from the default sink's monitor\n");
        return false;
    }
    return true;
}

} // namespace

// Records `seconds` of stream `s` playing from where it stands; the engine's late frames and the
// device's underflows meanwhile.
struct Take {
    std::vector<float> left;
    std::uint64_t late = 0;
    std::uint64_t underflows = 0;
};

Take record(AudioEngine& engine, Recorder& recorder, StreamHandle s, double seconds) {
    const std::uint64_t late = engine.underrunCount();
    const std::uint64_t underflows = engine.deviceUnderrunCount();
    const std::size_t from = recorder.frames();
    engine.play(s, false);
    recorder.recordFor(std::chrono::milliseconds(static_cast<int>(1000.0 * seconds)));
    Take take;
    take.late = engine.underrunCount() - late;
    take.underflows = engine.deviceUnderrunCount() - underflows;
    engine.freeStream(s);
    take.left = recorder.left(from);
    return take;
}

double silenceMs(const std::vector<float>& left, double from, double to) {
    const auto a = std::min(left.size(), static_cast<std::size_t>(from * kSampleRate));
    const auto b = std::min(left.size(), static_cast<std::size_t>(to * kSampleRate));
    return longestSilenceMs(std::vector<float>(left.begin() + a, left.begin() + b));
}

int benchLoopSeam(int passCount) {
    constexpr double kStart = 1.0;
    constexpr double kEnd = 3.0;
    AudioEngine engine;
    Recorder recorder;
    if (!startPlayingAndRecording(engine, recorder))
        return 1;
    std::printf("a %.3f s passage of a sweep looped %d times at each tempo, recorded from the "
                "sink's monitor; periods across a silence the device made are left out\n",
                kEnd - kStart, passCount);
    std::printf("%-8s %-22s %-26s %-10s %s\n", "tempo", "period (expected)",
                "deviation: mean, worst", "silence", "late frames, device underflows");
    {
        // The same sound path without the loop, for comparison: 7 s of the sweep straight on.
        const Take t = record(engine, recorder,
                              engine.createStream(std::make_unique<MemoryDecoder>(sweep())), 7.5);
        const auto sound = std::find_if(t.left.begin(), t.left.end(),
                                        [](float v) { return std::fabs(v) > 0.05f; });
        const double at = static_cast<double>(sound - t.left.begin()) / kSampleRate;
        std::printf("%-8s %-49s %6.2f ms  %llu, %llu\n", "no loop", "7 s straight on",
                    silenceMs(t.left, at, at + 7.0), static_cast<unsigned long long>(t.late),
                    static_cast<unsigned long long>(t.underflows));
    }
    bool ok = true;
    for (const float tempo : {0.0f, -30.0f, 30.0f}) {
        const StreamHandle s = engine.createStream(std::make_unique<MemoryDecoder>(sweep()));
        engine.setTempo(s, tempo);
        engine.setLoopRegion(s, LoopRegion{std::llround(kStart * kSampleRate),
                                           std::llround(kEnd * kSampleRate), true, true});
        engine.setPosition(s, std::llround(kStart * kSampleRate));
        const double ratio = 1.0 + tempo / 100.0;
        const double period = (kEnd - kStart) / ratio;
        const Take t = record(engine, recorder, s, period * (passCount + 1) + 0.5);
        auto found = passes(heardTimes(t.left), ratio, kStart, kEnd);
        // The first pass found may begin with the start of playing (or with what the previous
        // take left in the recording) rather than with a seam.
        if (!found.empty())
            found.erase(found.begin());
        std::vector<double> periods;
        int leftOut = 0;
        double silence = 0.0;
        for (std::size_t k = 0; k + 1 < found.size(); ++k) {
            const double gap = silenceMs(t.left, found[k].seamBefore, found[k + 1].seamAfter);
            silence = std::max(silence, gap);
            if (gap > 5.0 && t.underflows > 0)
                ++leftOut;
            else
                periods.push_back((found[k].offset - found[k + 1].offset) / ratio);
        }
        if (periods.empty()) {
            std::printf("%+5.0f    no whole passes without a device gap in the recording\n", tempo);
            ok = false;
            continue;
        }
        double mean = 0.0, worst = 0.0;
        for (double p : periods) {
            mean += p;
            worst = std::max(worst, std::fabs(p - period));
        }
        mean /= static_cast<double>(periods.size());
        std::printf("%+5.0f    %.4f s (%.4f s)    %+5.2f ms, %5.2f ms (%zu)   %6.2f ms  %llu, %llu",
                    tempo, mean, period, 1000.0 * (mean - period), 1000.0 * worst, periods.size(),
                    silence, static_cast<unsigned long long>(t.late),
                    static_cast<unsigned long long>(t.underflows));
        if (leftOut > 0)
            std::printf("  (%d left out)", leftOut);
        std::printf("\n");
        ok = ok && worst < 0.005 && t.late == 0;
    }
    return ok ? 0 : 2;
}

int benchLoopPoints() {
    constexpr double kMarks[2] = {3.37, 5.81};
    AudioEngine engine;
    Recorder recorder;
    if (!startPlayingAndRecording(engine, recorder))
        return 1;
    std::printf("positions taken while a sweep plays, when positionFrames() reaches each "
                "moment, set as the loop; the loop heard, from the recording\n");
    std::printf("%-7s %-22s %-22s %-22s %s\n", "tempo", "taken (s)", "loop heard (s)",
                "heard - taken (ms)", "heard - moment (ms)");
    bool ok = true;
    for (const float tempo : {0.0f, -30.0f, 30.0f}) {
        const StreamHandle s = engine.createStream(std::make_unique<MemoryDecoder>(sweep()));
        engine.setTempo(s, tempo);
        engine.setPosition(s, std::llround(2.5 * kSampleRate));
        const std::size_t from = recorder.frames();
        engine.play(s, false);
        // As a user pressing Set Start and Set End: the positions read at those moments.
        std::int64_t taken[2] = {0, 0};
        for (int m = 0; m < 2; ++m) {
            const auto mark = std::llround(kMarks[m] * kSampleRate);
            for (int polls = 0; (taken[m] = engine.positionFrames(s)) < mark; ++polls) {
                std::this_thread::sleep_for(200us);
                if (polls % 50 == 0)
                    recorder.recordFor(0ms); // keeps parec's pipe from filling
            }
        }
        engine.setLoopRegion(s, LoopRegion{taken[0], taken[1], true, true});
        const double ratio = 1.0 + tempo / 100.0;
        const double start = static_cast<double>(taken[0]) / kSampleRate;
        const double end = static_cast<double>(taken[1]) / kSampleRate;
        recorder.recordFor(
            std::chrono::milliseconds(static_cast<int>(1000.0 * (3.2 * (end - start) / ratio))));
        engine.freeStream(s);
        const auto heard = heardTimes(recorder.left(from));
        const auto found = passes(heard, ratio, start, end);
        if (found.size() < 2) {
            std::printf("%+5.0f   no whole pass found in the recording\n", tempo);
            ok = false;
            continue;
        }
        // Where the lines of two passes meet the seam between them: the end heard of the one,
        // the start heard of the next.
        const Pass& before = found[found.size() - 2];
        const double seam = before.seamAfter;
        const double heardEnd = ratio * seam + before.offset;
        const double heardStart = ratio * seam + found.back().offset;
        std::printf(
            "%+5.0f   %7.4f .. %7.4f    %7.4f .. %7.4f    %+5.1f .. %+5.1f        %+5.1f .. "
            "%+5.1f\n",
            tempo, start, end, heardStart, heardEnd, 1000.0 * (heardStart - start),
            1000.0 * (heardEnd - end), 1000.0 * (heardStart - kMarks[0]),
            1000.0 * (heardEnd - kMarks[1]));
        ok = ok && std::fabs(heardStart - kMarks[0]) < 0.010 &&
             std::fabs(heardEnd - kMarks[1]) < 0.010;
    }
    return ok ? 0 : 2;
}

} // namespace brivano::bench
