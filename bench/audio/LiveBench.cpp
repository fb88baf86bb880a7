// Live playback through the program's own output: the sound server's native protocol where one
// answers, else PortAudio's default device; BRIVANO_SOUND_OUTPUT=portaudio measures PortAudio.
// Run it with a PulseAudio null sink, e.g. scripts/with-sound-server.sh
// build/bench/audio/bench_live cpu.
//
//   bench_live cpu [SECONDS] [loop] [finer]
//                                CPU time of the whole process per second of playback at tempo
//                                -30, pitch +3 with the equaliser on (an MP3 minute, played again
//                                at its end; with `loop`, a 4 s passage of it looped instead;
//                                with `finer`, the Finer stretcher at tempo -50, pitch +3)
//   bench_live react [TIMES]     how soon a change of tempo, pitch, volume, pan and equaliser
//                                shows in the output written, and is heard, and how soon a
//                                seek is answered (in memory and in an MP3 file)
//   bench_live stress [SECONDS]  tempo or pitch changed every 100 ms and a seek every second
//                                while two busy processes keep both cores loaded; counts the
//                                device's output underflows and the engine's late frames
//   bench_live memory            peak memory while playing a 60-minute MP3 with seeks
//   bench_live open [TIMES]      how soon a 60-minute MP3 (with and without a table of
//                                contents) is heard: from the call that opens it until the
//                                callback first writes its sound, a fresh stream each time
//   bench_live loop [PASSES]     the loop's period and silences as heard (LoopBench.cpp)
//   bench_live points            exact loop points taken while playing (LoopBench.cpp)
//   bench_live routine [PASSES]  pause, count-in and speed trainer as heard (RoutineBench.cpp)
//   bench_live wake [TIMES]      how soon play is heard when the device was closed while idle:
//                                from the play call (which opens the device again) until the
//                                callback first writes the stream's sound
#include "LoopBench.h"
#include "audio/AudioEngine.h"
#include "audio/MemoryDecoder.h"
#include "audio/fixtures/Fixtures.h"

#include <QDir>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace brivano::audio;
using brivano::test::AudioFormat;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr float kCentres[8] = {30, 64, 115, 250, 560, 1000, 2000, 3000};

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

std::string benchFile(const std::string& name, const brivano::test::ToneSpec& spec) {
    const std::string folder = QDir::tempPath().toStdString() + "/brivano-bench-engine";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/" + name + brivano::test::extensionOf(spec.format);
    if (std::filesystem::exists(path))
        return path;
    std::string error;
    const std::string made = brivano::test::makeToneFile(folder, name, spec, &error);
    if (made.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
    }
    return made;
}

std::string mp3Of(double seconds, const std::string& name, AudioFormat format = AudioFormat::Mp3) {
    brivano::test::ToneSpec spec;
    spec.format = format;
    spec.seconds = seconds;
    spec.frequency = 110.0;
    spec.sweepTo = 4000.0;
    spec.amplitude = 0.3;
    spec.noise = 0.1;
    return benchFile(name, spec);
}

FxHandle addPlayerEqualizer(AudioEngine& engine, StreamHandle s) {
    const FxHandle fx = engine.addEqualizer(s);
    for (int b = 0; b < 8; ++b) {
        PeakEqBand band;
        band.lBand = b;
        band.fCenter = kCentres[b];
        band.fGain = static_cast<float>(b % 3) - 1.0f;
        engine.setEqBand(fx, band);
    }
    return fx;
}

// The tone source of the react benchmark plays two tones. At the benchmark's pitch of +3
// semitones tone A is heard at the centre of the top equaliser band and tone B between two bands,
// where a change of the top band leaves it alone; at pitch 0 tone A is heard lower by that
// factor. The probe watches the left channel at these three frequencies.
constexpr double kPitchShift = 1.189207115002721; // 2^(3/12)
constexpr double kToneAHz = 3000.0;
constexpr double kToneBHz = 400.0;
constexpr int kTopBand = 7; // centred on kToneAHz
enum Watched { kAtToneB, kAtToneA, kAtToneAUnshifted, kWatched };
constexpr std::array<double, kWatched> kWatchedHz{kToneBHz, kToneAHz, kToneAHz / kPitchShift};

// What the probe noted about one block that the engine wrote.
struct BlockNote {
    std::int64_t ns = 0;         // when the engine had written it
    std::int64_t firstFrame = 0; // output frames written before it
    int frames = 0;
    float rmsLeft = 0.0f;
    float rmsRight = 0.0f;
    // The left channel's frequency from its rising zero crossings (0 with fewer than two), and
    // the frame, counted from the block's start, that it belongs to: the middle of those
    // crossings.
    float hz = 0.0f;
    float hzAt = 0.0f;
    // Magnitudes of the left channel at kWatchedHz (Hann window over the block).
    std::array<float, kWatched> magnitude{};
};

// Passes the engine's output to the device and notes what each block holds. It computes into
// storage made up front and only publishes through an atomic counter, so it keeps to the
// callback's rules.
class ProbeOutput : public AudioOutput {
public:
    explicit ProbeOutput(std::unique_ptr<AudioOutput> inner)
        : m_inner(std::move(inner)), m_notes(kNotes) {}

    bool start(RenderCallback callback, std::string* error) override {
        m_engine = std::move(callback);
        return m_inner->start([this](float* out, int frames) { render(out, frames); }, error);
    }
    void stop() override { m_inner->stop(); }
    std::int64_t latencyFrames() const override { return m_inner->latencyFrames(); }
    std::uint64_t deviceUnderruns() const override { return m_inner->deviceUnderruns(); }

    // GUI thread: the number of blocks noted so far, and the notes from block `from` on.
    std::uint64_t count() const { return m_count.load(std::memory_order_acquire); }
    std::vector<BlockNote> notesSince(std::uint64_t from) const {
        const std::uint64_t end = count();
        // The oldest notes are overwritten first; a measurement looks back less than a second.
        from = std::max(from, end > kNotes / 2 ? end - kNotes / 2 : 0);
        std::vector<BlockNote> notes;
        for (std::uint64_t i = from; i < end; ++i)
            notes.push_back(m_notes[i % kNotes]);
        return notes;
    }

private:
    // Minutes of blocks at any block size the device chooses.
    static constexpr std::uint64_t kNotes = 16384;

    void render(float* out, int frames) {
        m_engine(out, frames);
        const std::uint64_t n = m_count.load(std::memory_order_relaxed);
        BlockNote& note = m_notes[n % kNotes];
        describe(out, frames, note);
        note.ns = nowNs();
        note.firstFrame = m_framesWritten;
        m_framesWritten += frames;
        m_count.store(n + 1, std::memory_order_release);
    }

    void describe(const float* out, int frames, BlockNote& note) {
        note.frames = frames;
        double sumLeft = 0.0, sumRight = 0.0;
        std::array<double, kWatched> coefficient{}, s1{}, s2{};
        for (int b = 0; b < kWatched; ++b)
            coefficient[b] = 2.0 * std::cos(2.0 * std::numbers::pi * kWatchedHz[b] / kSampleRate);
        int crossings = 0;
        double first = 0.0, last = 0.0;
        float previous = m_lastLeft;
        for (int i = 0; i < frames; ++i) {
            const float left = out[2 * i];
            const float right = out[2 * i + 1];
            sumLeft += static_cast<double>(left) * left;
            sumRight += static_cast<double>(right) * right;
            if (previous < 0.0f && left >= 0.0f) {
                // Where the line between the two samples crosses zero: a fraction of a frame,
                // which is what makes one block's estimate precise.
                const double at = i - 1 + static_cast<double>(previous) / (previous - left);
                if (crossings++ == 0)
                    first = at;
                last = at;
            }
            previous = left;
            const double window = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (i + 0.5) / frames);
            for (int b = 0; b < kWatched; ++b) {
                const double s = window * left + coefficient[b] * s1[b] - s2[b];
                s2[b] = s1[b];
                s1[b] = s;
            }
        }
        m_lastLeft = previous;
        note.rmsLeft = static_cast<float>(std::sqrt(sumLeft / std::max(frames, 1)));
        note.rmsRight = static_cast<float>(std::sqrt(sumRight / std::max(frames, 1)));
        note.hz = 0.0f;
        note.hzAt = 0.0f;
        if (crossings >= 2 && last > first) {
            note.hz = static_cast<float>((crossings - 1) * kSampleRate / (last - first));
            note.hzAt = static_cast<float>((first + last) / 2.0);
        }
        for (int b = 0; b < kWatched; ++b)
            note.magnitude[b] = static_cast<float>(std::sqrt(
                std::max(0.0, s1[b] * s1[b] + s2[b] * s2[b] - coefficient[b] * s1[b] * s2[b])));
    }

    std::unique_ptr<AudioOutput> m_inner;
    RenderCallback m_engine;
    std::vector<BlockNote> m_notes;
    std::atomic<std::uint64_t> m_count{0};
    // Callback only.
    std::int64_t m_framesWritten = 0;
    float m_lastLeft = 0.0f;
};

// `firstHz` in the first half, `secondHz` in the second.
std::vector<float> tones(double seconds, double firstHz, double secondHz) {
    const auto frames = static_cast<std::size_t>(seconds * kSampleRate);
    std::vector<float> s(frames * 2);
    double phase = 0.0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double hz = i < frames / 2 ? firstHz : secondHz;
        phase += 2.0 * std::numbers::pi * hz / kSampleRate;
        s[2 * i] = s[2 * i + 1] = static_cast<float>(0.4 * std::sin(phase));
    }
    return s;
}

// Tones A and B of the probe, played at pitch +3.
std::vector<float> toneSource(double seconds) {
    const auto frames = static_cast<std::size_t>(seconds * kSampleRate);
    std::vector<float> s(frames * 2);
    const double a = 2.0 * std::numbers::pi * kToneAHz / kPitchShift / kSampleRate;
    const double b = 2.0 * std::numbers::pi * kToneBHz / kPitchShift / kSampleRate;
    for (std::size_t i = 0; i < frames; ++i) {
        const auto n = static_cast<double>(i);
        s[2 * i] = s[2 * i + 1] =
            static_cast<float>(0.25 * std::sin(a * n) + 0.25 * std::sin(b * n));
    }
    return s;
}

// A tone whose frequency rises by kSweepRate per second from kSweepFrom and starts again every
// kSweepPeriod seconds: the frequency heard tells the source time heard, within each period.
constexpr double kSweepFrom = 400.0;
constexpr double kSweepRate = 1500.0;
constexpr double kSweepPeriod = 2.0;

std::vector<float> sweepSource(double seconds) {
    const auto frames = static_cast<std::size_t>(seconds * kSampleRate);
    std::vector<float> s(frames * 2);
    double phase = 0.0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = std::fmod(static_cast<double>(i) / kSampleRate, kSweepPeriod);
        phase += 2.0 * std::numbers::pi * (kSweepFrom + kSweepRate * t) / kSampleRate;
        s[2 * i] = s[2 * i + 1] = static_cast<float>(0.4 * std::sin(phase));
    }
    return s;
}

bool startEngine(AudioEngine& engine, std::unique_ptr<AudioOutput> output) {
    if (!engine.init(std::move(output))) {
        std::fprintf(stderr, "no output device (error %d)\n", static_cast<int>(engine.lastError()));
        return false;
    }
    return true;
}

int benchCpu(double seconds, bool loop, bool finer) {
    const std::string path = mp3Of(60.0, "minute-mp3");
    AudioEngine engine;
    auto output = makeSystemOutput();
    const AudioOutput* device = output.get();
    if (!startEngine(engine, std::move(output)))
        return 1;
    const StreamHandle s = engine.createStream(path);
    const float tempo = finer ? -50.0f : -30.0f;
    if (finer) {
        TempoOptions options;
        options.engine = StretchEngine::Finer;
        engine.setTempoOptions(s, options);
    }
    engine.setTempo(s, tempo);
    engine.setPitch(s, 3.0f);
    addPlayerEqualizer(engine, s);
    if (loop) {
        // Every pass goes back in the file: a seek of the decoder at each seam.
        engine.waitForExactLength(s);
        engine.setLoopRegion(s, LoopRegion{20 * kSampleRate, 24 * kSampleRate, true, true});
        engine.setPosition(s, 20 * kSampleRate);
    }
    engine.play(s, false);
    std::this_thread::sleep_for(1s); // start-up (device, first decode) not counted
    const double cpu0 = cpuSeconds();
    const auto wall0 = Clock::now();
    while (Clock::now() - wall0 < std::chrono::duration<double>(seconds)) {
        std::this_thread::sleep_for(50ms);
        if (engine.state(s) == PlaybackState::Stopped)
            engine.play(s, true);
    }
    const double cpu = cpuSeconds() - cpu0;
    const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
    std::printf("playback %.1f s at tempo %.0f, pitch +3, equaliser on (MP3%s), %s stretcher\n",
                wall, tempo, loop ? ", a 4 s passage looped" : "", finer ? "Finer" : "Standard");
    if (loop)
        std::printf("passes heard: %llu\n",
                    static_cast<unsigned long long>(engine.loopPassesHeard(s)));
    std::printf("CPU time of the process: %.3f s = %.2f %% of one core\n", cpu, 100.0 * cpu / wall);
    std::printf("device latency %.1f ms, engine late frames %llu, device underflows %llu\n",
                1000.0 * static_cast<double>(device->latencyFrames()) / kSampleRate,
                static_cast<unsigned long long>(engine.underrunCount()),
                static_cast<unsigned long long>(engine.deviceUnderrunCount()));
    return 0;
}

// Output watched before a change (settled) and after it; by kSettledNs after the call every change
// here has long shown, so the blocks from there on give its settled result.
constexpr auto kBefore = 150ms;
constexpr auto kAfter = 500ms;
constexpr std::int64_t kSettledNs = 350'000'000;

struct Watch {
    std::int64_t t0 = 0;  // just before the call
    std::int64_t end = 0; // when the watch ended
    std::vector<BlockNote> notes;
};

template <class Change> Watch watch(const ProbeOutput& probe, Change&& change) {
    const std::uint64_t from = probe.count();
    std::this_thread::sleep_for(kBefore);
    Watch w;
    w.t0 = nowNs();
    change();
    std::this_thread::sleep_for(kAfter);
    w.notes = probe.notesSince(from);
    w.end = nowNs();
    return w;
}

// Whether the device stopped asking for sound for a while during the watch (on a loaded machine
// the sound server itself may be held up): such a watch tells nothing about the engine and is
// left out. A gap counts when it is longer than two blocks and 50 ms more.
bool deviceStalled(const Watch& w) {
    std::int64_t last = w.end - kAfter.count() * 1'000'000 - kBefore.count() * 1'000'000;
    std::int64_t block = 0;
    for (const BlockNote& n : w.notes) {
        block = static_cast<std::int64_t>(n.frames) * 1'000'000'000 / kSampleRate;
        if (n.ns - last > 2 * block + 50'000'000)
            return true;
        last = n.ns;
    }
    return w.notes.empty() || w.end - last > 2 * block + 50'000'000;
}

// Reaction times of one kind of change: from the call until the first block the callback wrote
// that shows it, and that plus the device's latency for when it is heard.
struct Reaction {
    std::vector<double> ms;
    int unseen = 0;  // changes that did not show in the watched output
    int stalled = 0; // watches left out because the device stalled
    void add(const Watch& w, std::optional<double> v) {
        if (deviceStalled(w))
            ++stalled;
        else if (v)
            ms.push_back(*v);
        else
            ++unseen;
    }
    void print(const char* what, double latencyMs) {
        if (ms.empty()) {
            std::printf("%-36s not seen (%d times, %d left out)\n", what, unseen, stalled);
            return;
        }
        std::sort(ms.begin(), ms.end());
        const double median = ms[ms.size() / 2];
        std::printf("%-36s %7.1f %7.1f      %7.1f %7.1f   %3zu", what, median, ms.back(),
                    median + latencyMs, ms.back() + latencyMs, ms.size());
        if (unseen)
            std::printf("  (%d not seen)", unseen);
        if (stalled)
            std::printf("  (%d left out: device stalled)", stalled);
        std::printf("\n");
    }
};

double msSince(std::int64_t t0, std::int64_t ns) {
    return static_cast<double>(ns - t0) * 1e-6;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

using Measure = double (*)(const BlockNote&);

// The first block after the call whose measure has gone a quarter of the way (on a log scale)
// from its settled value before the change to its settled value after it. Block-to-block
// variation of these measures on steady sound is a small fraction of that.
std::optional<double> firstShowing(const Watch& w, Measure measure) {
    std::vector<double> before, after;
    for (const BlockNote& n : w.notes) {
        const double v = measure(n);
        if (!(v > 0.0) || !std::isfinite(v))
            continue;
        if (n.ns < w.t0)
            before.push_back(v);
        else if (n.ns >= w.t0 + kSettledNs)
            after.push_back(v);
    }
    if (before.empty() || after.empty())
        return std::nullopt;
    const double was = median(before), is = median(after);
    // Every change measured here moves its measure by a factor of 1.5 or more.
    if (std::fabs(std::log(is / was)) < std::log(1.25))
        return std::nullopt;
    const double threshold = was * std::pow(is / was, 0.25);
    for (const BlockNote& n : w.notes) {
        const double v = measure(n);
        if (n.ns >= w.t0 && v > 0.0 && (is > was ? v >= threshold : v <= threshold))
            return msSince(w.t0, n.ns);
    }
    return std::nullopt;
}

double level(const BlockNote& n) {
    return (n.rmsLeft + n.rmsRight) / 2.0;
}
double balance(const BlockNote& n) {
    return n.rmsLeft > 0.0f ? n.rmsRight / n.rmsLeft : 0.0;
}
double topBandShare(const BlockNote& n) {
    return n.magnitude[kAtToneA] / std::max(n.magnitude[kAtToneB], 1e-9f);
}
double pitchMoved(const BlockNote& n) {
    return n.magnitude[kAtToneAUnshifted] / std::max(n.magnitude[kAtToneA], 1e-9f);
}
// Silence (a seek not answered yet) has no frequency.
double frequency(const BlockNote& n) {
    return n.rmsLeft > 0.01f ? n.hz : 0.0;
}

// A change of tempo shows in how fast the source position heard moves on. In the sweep
// source the frequency of each block tells its source position; the stretcher splices
// pieces of its input, so single blocks scatter around the line by a part of a sequence. The
// two lines with slopes `before` and `after` (source seconds per output second) that fit the
// blocks best meet at the first block that the change took: the knee is searched among the
// blocks written after the call.
std::optional<double> tempoKnee(const Watch& w, double before, double after, double pitchShift) {
    struct Point {
        double x; // output seconds
        double y; // source seconds within the sweep's period
        std::int64_t ns;
    };
    std::vector<Point> points;
    for (const BlockNote& n : w.notes) {
        if (frequency(n) <= 0.0)
            continue;
        const double x =
            (static_cast<double>(n.firstFrame - w.notes.front().firstFrame) + n.hzAt) / kSampleRate;
        points.push_back({x, (n.hz / pitchShift - kSweepFrom) / kSweepRate, n.ns});
    }
    // Squared error of the best line of slope `r` through points [from, to).
    auto error = [&](std::size_t from, std::size_t to, double r) {
        double mean = 0.0;
        for (std::size_t i = from; i < to; ++i)
            mean += points[i].y - r * points[i].x;
        mean /= static_cast<double>(to - from);
        double sum = 0.0;
        for (std::size_t i = from; i < to; ++i) {
            const double d = points[i].y - r * points[i].x - mean;
            sum += d * d;
        }
        return sum;
    };
    constexpr std::size_t kEachSide = 4;
    if (points.size() < 2 * kEachSide)
        return std::nullopt;
    std::size_t knee = 0;
    double best = 0.0;
    for (std::size_t k = kEachSide; k + kEachSide <= points.size(); ++k) {
        if (points[k].ns < w.t0)
            continue;
        const double e = error(0, k, before) + error(k, points.size(), after);
        if (knee == 0 || e < best) {
            best = e;
            knee = k;
        }
    }
    // The change took only if two lines explain the blocks far better than the old one alone.
    if (knee == 0 || best > 0.25 * error(0, points.size(), before))
        return std::nullopt;
    return msSince(w.t0, points[knee].ns);
}

// Plays stream `s` as the live benchmarks do: tempo -30, pitch +3, the player's equaliser.
StreamHandle playLive(AudioEngine& engine, StreamHandle s, FxHandle* eq = nullptr) {
    engine.setTempo(s, -30.0f);
    engine.setPitch(s, 3.0f);
    const FxHandle fx = addPlayerEqualizer(engine, s);
    if (eq)
        *eq = fx;
    engine.play(s, false);
    return s;
}

int benchReact(int times) {
    auto output = std::make_unique<ProbeOutput>(makeSystemOutput());
    ProbeOutput& probe = *output;
    AudioEngine engine;
    if (!startEngine(engine, std::move(output)))
        return 1;
    const auto settle = [] { std::this_thread::sleep_for(300ms); };
    const auto at = [](double seconds) { return static_cast<std::int64_t>(seconds * kSampleRate); };
    Reaction tempo, pitch, volume, pan, eq, seekMemory, seekFile;
    const auto measure = [&](Reaction& reaction, Measure m, auto&& change) {
        const Watch w = watch(probe, change);
        reaction.add(w, firstShowing(w, m));
    };

    // Volume, pan, equaliser and pitch, each changed there and back, on the two tones.
    FxHandle fx = 0;
    StreamHandle s = playLive(
        engine, engine.createStream(std::make_unique<MemoryDecoder>(toneSource(20.0))), &fx);
    PeakEqBand top;
    top.lBand = kTopBand;
    engine.getEqBand(fx, top);
    const float topGain = top.fGain;
    std::this_thread::sleep_for(1s); // start-up (device, first decode) not counted
    for (int i = 0; i < times; ++i) {
        engine.setPosition(s, at(1.0));
        settle();
        measure(volume, level, [&] { engine.setVolume(s, 0.5f); });
        measure(volume, level, [&] { engine.setVolume(s, 1.0f); });
        measure(pan, balance, [&] { engine.setPan(s, -0.6f); });
        measure(pan, balance, [&] { engine.setPan(s, 0.0f); });
        top.fGain = topGain + 9.0f;
        measure(eq, topBandShare, [&] { engine.setEqBand(fx, top); });
        top.fGain = topGain;
        measure(eq, topBandShare, [&] { engine.setEqBand(fx, top); });
        measure(pitch, pitchMoved, [&] { engine.setPitch(s, 0.0f); });
        measure(pitch, pitchMoved, [&] { engine.setPitch(s, 3.0f); });
    }
    engine.freeStream(s);

    // Tempo -30 to +30 and back, each from the start of a sweep period.
    s = playLive(engine, engine.createStream(std::make_unique<MemoryDecoder>(sweepSource(40.0))));
    for (int i = 0; i < times; ++i) {
        for (const auto& [from, to] : {std::pair{-30.0f, 30.0f}, std::pair{30.0f, -30.0f}}) {
            engine.setTempo(s, from);
            engine.setPosition(s, at(kSweepPeriod * (i % 10) + 0.1));
            settle();
            const Watch w = watch(probe, [&] { engine.setTempo(s, to); });
            tempo.add(w, tempoKnee(w, 1.0 + from / 100.0, 1.0 + to / 100.0, kPitchShift));
        }
    }
    engine.freeStream(s);

    // Seeks between a low and a high tone, in memory and in an MP3 file (a slow sweep from
    // 200 Hz to 4 kHz over two minutes); the places move a little every time.
    // Seeks from `low` to `high` and back `times` times, both places `step` seconds later each
    // time; the stream is freed afterwards.
    const auto seekBackAndForth = [&](Reaction& reaction, double low, double high, double step) {
        engine.setPosition(s, at(low));
        settle();
        for (int i = 0; i < times; ++i) {
            measure(reaction, frequency, [&] { engine.setPosition(s, at(high + step * i)); });
            measure(reaction, frequency, [&] { engine.setPosition(s, at(low + step * i)); });
        }
        engine.freeStream(s);
    };
    s = playLive(engine,
                 engine.createStream(std::make_unique<MemoryDecoder>(tones(40.0, 1000.0, 3000.0))));
    seekBackAndForth(seekMemory, 2.0, 22.0, 0.7);

    brivano::test::ToneSpec spec;
    spec.format = AudioFormat::Mp3;
    spec.seconds = 120.0;
    spec.frequency = 200.0;
    spec.sweepTo = 4000.0;
    spec.amplitude = 0.3;
    s = engine.createStream(benchFile("react-sweep-mp3", spec));
    // Seeks are exact once the file is indexed, which the player does in the background.
    engine.waitForExactLength(s);
    playLive(engine, s);
    seekBackAndForth(seekFile, 10.0, 100.0, 1.3);

    std::vector<double> blocks;
    for (const BlockNote& n : probe.notesSince(0))
        blocks.push_back(n.frames);
    const double latencyMs = 1000.0 * static_cast<double>(probe.latencyFrames()) / kSampleRate;
    std::printf(
        "playing at tempo -30, pitch +3, equaliser on; each change made %d times each way\n",
        times);
    std::printf("device latency (the output's own figure) %.1f ms; callback blocks of %.0f "
                "frames (median)\n",
                latencyMs, blocks.empty() ? 0.0 : median(blocks));
    std::printf("%-36s written by callback   heard (+ latency)\n", "");
    std::printf("%-36s  median     max       median     max   times\n", "ms after the call");
    tempo.print("tempo -30 <-> +30 (sweep position)", latencyMs);
    pitch.print("pitch +3 <-> 0 (tone frequency)", latencyMs);
    volume.print("volume 1 <-> 0.5 (block RMS)", latencyMs);
    pan.print("pan 0 <-> -0.6 (right/left RMS)", latencyMs);
    eq.print("EQ 3 kHz band +9 dB (band energy)", latencyMs);
    seekMemory.print("seek, in-memory source (frequency)", latencyMs);
    seekFile.print("seek, MP3 file (frequency)", latencyMs);
    std::printf("engine late frames %llu, device underflows %llu\n",
                static_cast<unsigned long long>(engine.underrunCount()),
                static_cast<unsigned long long>(engine.deviceUnderrunCount()));
    return 0;
}

int benchStress(double seconds) {
    const std::string path = mp3Of(60.0, "minute-mp3");
    // Two processes that keep both cores busy.
    std::vector<pid_t> busy;
    for (int i = 0; i < 2; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            volatile unsigned long spin = 0;
            for (;;)
                spin = spin + 1;
        }
        busy.push_back(pid);
    }
    AudioEngine engine;
    if (!startEngine(engine, makeSystemOutput()))
        return 1;
    const StreamHandle s = engine.createStream(path);
    engine.waitForExactLength(s);
    addPlayerEqualizer(engine, s);
    engine.setTempo(s, -30.0f);
    engine.setPitch(s, 3.0f);
    engine.play(s, false);
    // Opening the device may report an underflow before any sound was due; the run counts from
    // here.
    std::this_thread::sleep_for(1s);
    const std::uint64_t underflowsAtStart = engine.deviceUnderrunCount();
    const std::uint64_t lateAtStart = engine.underrunCount();
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> tempo(-75, 75), pitch(-11, 11), cents(-95, 95);
    std::uniform_int_distribution<std::int64_t> where(0, engine.lengthFrames(s) - 10 * kSampleRate);
    const auto start = Clock::now();
    int changes = 0, seeks = 0;
    for (int tick = 1; Clock::now() - start < std::chrono::duration<double>(seconds); ++tick) {
        std::this_thread::sleep_until(start + tick * 100ms);
        if (tick % 2)
            engine.setTempo(s, static_cast<float>(tempo(rng)));
        else
            engine.setPitch(s, static_cast<float>(pitch(rng) + cents(rng) / 100.0));
        ++changes;
        if (tick % 10 == 0) {
            engine.setPosition(s, where(rng));
            ++seeks;
        }
        if (engine.state(s) == PlaybackState::Stopped)
            engine.play(s, true);
    }
    const std::uint64_t late = engine.underrunCount() - lateAtStart;
    const std::uint64_t underflows = engine.deviceUnderrunCount() - underflowsAtStart;
    engine.free();
    for (pid_t pid : busy) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    std::printf("%.0f s with %d tempo/pitch changes and %d seeks, both cores kept busy\n", seconds,
                changes, seeks);
    std::printf("device output underflows: %llu (%llu while the device started), engine late "
                "frames: %llu\n",
                static_cast<unsigned long long>(underflows),
                static_cast<unsigned long long>(underflowsAtStart),
                static_cast<unsigned long long>(late));
    return underflows == 0 ? 0 : 2;
}

long peakKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

int benchMemory() {
    const std::string path = mp3Of(3600.0, "hour-mp3");
    const long before = peakKb();
    AudioEngine engine;
    if (!startEngine(engine, makeSystemOutput()))
        return 1;
    const StreamHandle s = engine.createStream(path);
    engine.setTempo(s, -30.0f);
    engine.setPitch(s, 3.0f);
    addPlayerEqualizer(engine, s);
    engine.play(s, false);
    std::this_thread::sleep_for(2s);
    const std::int64_t exact = engine.waitForExactLength(s);
    std::mt19937 rng(3);
    std::uniform_int_distribution<std::int64_t> where(0, exact - 60 * kSampleRate);
    for (int i = 0; i < 10; ++i) {
        engine.setPosition(s, where(rng));
        std::this_thread::sleep_for(1s);
    }
    const long after = peakKb();
    std::printf("60-minute MP3 (%.1f min), played with 10 seeks at tempo -30, pitch +3, EQ on\n",
                static_cast<double>(exact) / kSampleRate / 60.0);
    std::printf("peak resident memory: %.1f MB (%.1f MB before the engine started)\n",
                static_cast<double>(after) / 1024.0, static_cast<double>(before) / 1024.0);
    return 0;
}

// Passes the engine's output to the device and notes when the first block with sound in it was
// written after arm(). The callback's side only reads and writes atomics.
class FirstSoundOutput : public AudioOutput {
public:
    explicit FirstSoundOutput(std::unique_ptr<AudioOutput> inner) : m_inner(std::move(inner)) {}

    bool start(RenderCallback callback, std::string* error) override {
        m_engine = std::move(callback);
        return m_inner->start([this](float* out, int frames) { render(out, frames); }, error);
    }
    void stop() override { m_inner->stop(); }
    std::int64_t latencyFrames() const override { return m_inner->latencyFrames(); }
    std::uint64_t deviceUnderruns() const override { return m_inner->deviceUnderruns(); }

    // GUI thread: watch for the next block with sound in it.
    void arm() {
        m_soundNs.store(0, std::memory_order_relaxed);
        m_armed.store(true, std::memory_order_release);
    }
    // When the callback had written that block (nowNs() time), 0 until then.
    std::int64_t soundNs() const { return m_soundNs.load(std::memory_order_acquire); }
    // Frames in the last block the callback wrote, and in all of them.
    int blockFrames() const { return m_blockFrames.load(std::memory_order_relaxed); }
    std::int64_t framesWritten() const { return m_frames.load(std::memory_order_relaxed); }

private:
    // Far below the quietest start of the sound played here, far above rounding noise.
    static constexpr float kSilence = 1e-4f;

    void render(float* out, int frames) {
        m_engine(out, frames);
        m_blockFrames.store(frames, std::memory_order_relaxed);
        m_frames.fetch_add(frames, std::memory_order_relaxed);
        if (!m_armed.load(std::memory_order_acquire))
            return;
        const bool sound = std::any_of(out, out + 2 * static_cast<std::ptrdiff_t>(frames),
                                       [](float v) { return std::fabs(v) > kSilence; });
        if (sound) {
            m_soundNs.store(nowNs(), std::memory_order_release);
            m_armed.store(false, std::memory_order_relaxed);
        }
    }

    std::unique_ptr<AudioOutput> m_inner;
    RenderCallback m_engine;
    std::atomic<bool> m_armed{false};
    std::atomic<std::int64_t> m_soundNs{0};
    std::atomic<int> m_blockFrames{0};
    std::atomic<std::int64_t> m_frames{0};
};

// Times of one way of opening and playing a file, in ms.
struct OpenTimes {
    std::vector<double> create;     // the createStream call alone
    std::vector<double> firstSound; // from that call until the callback wrote the stream's sound
    int silent = 0;                 // runs in which no sound came within the wait
    void print(const char* what, double latencyMs) const {
        if (firstSound.empty()) {
            std::printf("%-44s no sound in %d runs\n", what, silent);
            return;
        }
        std::printf("%-44s %7.1f %7.1f   %7.1f %7.1f   %7.1f   %3zu", what, median(firstSound),
                    *std::max_element(firstSound.begin(), firstSound.end()), median(create),
                    *std::max_element(create.begin(), create.end()), median(firstSound) + latencyMs,
                    firstSound.size());
        if (silent)
            std::printf("  (%d without sound)", silent);
        std::printf("\n");
    }
};

// Opens `path` as a fresh stream, plays it (at the live settings when `live`) and frees it once
// its sound has been written.
void timeOpen(AudioEngine& engine, FirstSoundOutput& probe, const std::string& path, bool live,
              OpenTimes& times) {
    probe.arm();
    const std::int64_t t0 = nowNs();
    const StreamHandle s = engine.createStream(path);
    const std::int64_t t1 = nowNs();
    if (!s) {
        std::fprintf(stderr, "cannot open %s (error %d)\n", path.c_str(),
                     static_cast<int>(engine.lastError()));
        std::exit(1);
    }
    if (live)
        playLive(engine, s);
    else
        engine.play(s, false);
    const auto deadline = Clock::now() + 5s;
    while (probe.soundNs() == 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    const std::int64_t sound = probe.soundNs();
    engine.freeStream(s);
    if (sound == 0) {
        ++times.silent;
        return;
    }
    times.create.push_back(msSince(t0, t1));
    times.firstSound.push_back(msSince(t0, sound));
}

int benchOpen(int times) {
    const std::string withToc = mp3Of(3600.0, "hour-mp3");
    const std::string withoutToc = mp3Of(3600.0, "hour-mp3-no-toc", AudioFormat::Mp3NoToc);
    auto output = std::make_unique<FirstSoundOutput>(makeSystemOutput());
    FirstSoundOutput& probe = *output;
    AudioEngine engine;
    if (!startEngine(engine, std::move(output)))
        return 1;
    // The sound server may take a second or more before it asks for blocks at its pace; what
    // it needs to start is not the engine's and is not counted.
    const auto started = Clock::now();
    while (probe.framesWritten() < 2 * kSampleRate && Clock::now() - started < 20s)
        std::this_thread::sleep_for(10ms);

    struct Way {
        const char* what;
        const std::string& path;
        bool live;
    };
    const Way ways[] = {
        {"VBR MP3 with a table of contents", withToc, false},
        {"  at tempo -30, pitch +3, equaliser on", withToc, true},
        {"VBR MP3 without a table of contents", withoutToc, false},
        {"  at tempo -30, pitch +3, equaliser on", withoutToc, true},
    };
    std::vector<OpenTimes> results(std::size(ways));
    // Taken in turns, so that a passing load on the machine falls on every way alike.
    for (int i = 0; i < times; ++i) {
        for (std::size_t w = 0; w < std::size(ways); ++w) {
            timeOpen(engine, probe, ways[w].path, ways[w].live, results[w]);
            // The freed stream's last block has gone before the next watch starts.
            std::this_thread::sleep_for(200ms);
        }
    }

    const double latencyMs = 1000.0 * static_cast<double>(probe.latencyFrames()) / kSampleRate;
    std::printf("60-minute MP3 opened and played %d times each way, a fresh stream each time\n",
                times);
    std::printf("device latency (the output's own figure) %.1f ms; callback blocks of %d frames\n",
                latencyMs, probe.blockFrames());
    std::printf("%-44s first sound written   createStream      heard (+ latency)\n", "");
    std::printf("%-44s  median     max       median     max    median  times\n",
                "ms from the createStream call");
    for (std::size_t w = 0; w < std::size(ways); ++w)
        results[w].print(ways[w].what, latencyMs);
    std::printf("engine late frames %llu, device underflows %llu\n",
                static_cast<unsigned long long>(engine.underrunCount()),
                static_cast<unsigned long long>(engine.deviceUnderrunCount()));
    const bool allHeard = std::all_of(results.begin(), results.end(),
                                      [](const OpenTimes& r) { return r.silent == 0; });
    return allHeard ? 0 : 2;
}

int benchWake(int times) {
    const std::string file = mp3Of(60.0, "minute-mp3");
    auto output = std::make_unique<FirstSoundOutput>(makeSystemOutput());
    FirstSoundOutput& probe = *output;
    AudioEngine engine;
    if (!startEngine(engine, std::move(output)))
        return 1;
    const StreamHandle s = engine.createStream(file);
    if (!s) {
        std::fprintf(stderr, "cannot open %s\n", file.c_str());
        return 1;
    }
    std::vector<double> closeMs;
    std::vector<double> firstSound;
    int silent = 0;
    for (int i = 0; i < times; ++i) {
        // Paused a little way in, then the device closed, as after an idle pause.
        engine.play(s, false);
        std::this_thread::sleep_for(300ms);
        engine.pause(s);
        const std::int64_t c0 = nowNs();
        if (!engine.closeIdleOutput()) {
            std::fprintf(stderr, "the output did not close\n");
            return 1;
        }
        closeMs.push_back(msSince(c0, nowNs()));
        std::this_thread::sleep_for(200ms);
        probe.arm();
        const std::int64_t t0 = nowNs();
        if (!engine.play(s, false)) {
            std::fprintf(stderr, "play failed (error %d)\n", static_cast<int>(engine.lastError()));
            return 1;
        }
        const auto deadline = Clock::now() + 5s;
        while (probe.soundNs() == 0 && Clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        if (probe.soundNs() == 0)
            ++silent;
        else
            firstSound.push_back(msSince(t0, probe.soundNs()));
    }
    const double latencyMs = 1000.0 * static_cast<double>(probe.latencyFrames()) / kSampleRate;
    std::printf("play with the device closed, %d times (an MP3 paused 300 ms in)\n", times);
    if (!firstSound.empty())
        std::printf("first sound written after the play call: median %.1f ms, max %.1f ms "
                    "(heard about %.1f ms later, the device latency)\n",
                    median(firstSound), *std::max_element(firstSound.begin(), firstSound.end()),
                    latencyMs);
    std::printf("closing the device: median %.1f ms, max %.1f ms\n", median(closeMs),
                *std::max_element(closeMs.begin(), closeMs.end()));
    if (silent)
        std::printf("%d plays without sound within 5 s\n", silent);
    return silent == 0 ? 0 : 2;
}

} // namespace

// Whether a word follows the mode and its number.
bool hasWord(int argc, char** argv, const char* word) {
    for (int i = 3; i < argc; ++i) {
        if (std::string(argv[i]) == word)
            return true;
    }
    return false;
}

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const double arg = argc > 2 ? std::atof(argv[2]) : 0.0;
    if (mode == "cpu")
        return benchCpu(arg > 0 ? arg : 20.0, hasWord(argc, argv, "loop"),
                        hasWord(argc, argv, "finer"));
    if (mode == "loop")
        return brivano::bench::benchLoopSeam(arg > 0 ? static_cast<int>(arg) : 5);
    if (mode == "points")
        return brivano::bench::benchLoopPoints();
    if (mode == "routine")
        return brivano::bench::benchRoutine(std::max(2, arg > 0 ? static_cast<int>(arg) : 6));
    if (mode == "react")
        return benchReact(arg > 0 ? static_cast<int>(arg) : 10);
    if (mode == "stress")
        return benchStress(arg > 0 ? arg : 60.0);
    if (mode == "memory")
        return benchMemory();
    if (mode == "open")
        return benchOpen(arg > 0 ? static_cast<int>(arg) : 10);
    if (mode == "wake")
        return benchWake(arg > 0 ? static_cast<int>(arg) : 20);
    std::fprintf(stderr,
                 "usage: bench_live cpu [SECONDS] [loop] | react [TIMES] | stress [SECONDS] "
                 "| memory | open [TIMES] | loop [PASSES] | points | routine [PASSES] "
                 "| wake [TIMES]\n");
    return 2;
}
