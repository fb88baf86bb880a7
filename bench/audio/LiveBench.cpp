// Live playback through PortAudio's default device (run it with a PulseAudio null sink, e.g.
// scripts/with-sound-server.sh build/bench/audio/bench_live cpu).
//
//   bench_live cpu [SECONDS]     CPU time of the whole process per second of playback at tempo
//                                -30, pitch +3 with the equaliser on (an MP3 minute, looped)
//   bench_live react [TIMES]     how soon a change of pitch (the slowest path, as tempo) is
//                                heard, and how soon a seek is answered
//   bench_live stress [SECONDS]  tempo or pitch changed every 100 ms and a seek every second
//                                while two busy processes keep both cores loaded; counts the
//                                device's output underflows and the engine's late frames
//   bench_live memory            peak memory while playing a 60-minute MP3 with seeks
#include "audio/AudioEngine.h"
#include "audio/MemoryDecoder.h"
#include "audio/fixtures/Fixtures.h"

#include <QDir>

#include <algorithm>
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

std::string mp3Of(double seconds, const std::string& name) {
    brivano::test::ToneSpec spec;
    spec.format = AudioFormat::Mp3;
    spec.seconds = seconds;
    spec.frequency = 110.0;
    spec.sweepTo = 4000.0;
    spec.amplitude = 0.3;
    spec.noise = 0.1;
    return benchFile(name, spec);
}

void addPlayerEqualizer(AudioEngine& engine, StreamHandle s) {
    const FxHandle fx = engine.addEqualizer(s);
    for (int b = 0; b < 8; ++b) {
        PeakEqBand band;
        band.lBand = b;
        band.fCenter = kCentres[b];
        band.fGain = static_cast<float>(b % 3) - 1.0f;
        engine.setEqBand(fx, band);
    }
}

// Passes the engine's output to the device and watches it: the rate of zero crossings of the
// left channel tells a 2 kHz tone from a higher one. It only counts and compares, so it keeps to
// the callback's rules.
class ProbeOutput : public AudioOutput {
public:
    explicit ProbeOutput(std::unique_ptr<AudioOutput> inner) : m_inner(std::move(inner)) {}

    bool start(RenderCallback callback, std::string* error) override {
        m_engine = std::move(callback);
        return m_inner->start([this](float* out, int frames) { render(out, frames); }, error);
    }
    void stop() override { m_inner->stop(); }
    std::int64_t latencyFrames() const override { return m_inner->latencyFrames(); }
    std::uint64_t deviceUnderruns() const override { return m_inner->deviceUnderruns(); }

    // Notes the time of the first block whose crossing rate is above (or below) `threshold`.
    void arm(double threshold, bool above) {
        m_threshold.store(threshold);
        m_above.store(above);
        m_hitNs.store(0);
        m_armed.store(true);
    }
    std::int64_t hitNs() const { return m_hitNs.load(); }

private:
    void render(float* out, int frames) {
        m_engine(out, frames);
        if (!m_armed.load(std::memory_order_acquire))
            return;
        int crossings = 0;
        for (int i = 0; i < frames; ++i) {
            const bool positive = out[2 * i] >= 0.0f;
            crossings += positive != m_positive;
            m_positive = positive;
        }
        const double rate = static_cast<double>(crossings) / frames;
        if ((rate > m_threshold.load()) == m_above.load()) {
            m_hitNs.store(nowNs());
            m_armed.store(false, std::memory_order_release);
        }
    }

    std::unique_ptr<AudioOutput> m_inner;
    RenderCallback m_engine;
    std::atomic<bool> m_armed{false};
    std::atomic<bool> m_above{true};
    std::atomic<double> m_threshold{0.0};
    std::atomic<std::int64_t> m_hitNs{0};
    bool m_positive = false;
};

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

bool startEngine(AudioEngine& engine, std::unique_ptr<AudioOutput> output) {
    if (!engine.init(std::move(output))) {
        std::fprintf(stderr, "no output device (error %d)\n", static_cast<int>(engine.lastError()));
        return false;
    }
    return true;
}

int benchCpu(double seconds) {
    const std::string path = mp3Of(60.0, "minute-mp3");
    AudioEngine engine;
    auto output = makePortAudioOutput();
    const AudioOutput* device = output.get();
    if (!startEngine(engine, std::move(output)))
        return 1;
    const StreamHandle s = engine.createStream(path);
    engine.setTempo(s, -30.0f);
    engine.setPitch(s, 3.0f);
    addPlayerEqualizer(engine, s);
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
    std::printf("playback %.1f s at tempo -30, pitch +3, equaliser on (MP3)\n", wall);
    std::printf("CPU time of the process: %.3f s = %.2f %% of one core\n", cpu, 100.0 * cpu / wall);
    std::printf("device latency %.1f ms, engine late frames %llu, device underflows %llu\n",
                1000.0 * static_cast<double>(device->latencyFrames()) / kSampleRate,
                static_cast<unsigned long long>(engine.underrunCount()),
                static_cast<unsigned long long>(engine.deviceUnderrunCount()));
    return 0;
}

struct Stats {
    std::vector<double> ms;
    void add(double v) { ms.push_back(v); }
    void print(const char* what) {
        if (ms.empty()) {
            std::printf("%-44s no measurement\n", what);
            return;
        }
        std::sort(ms.begin(), ms.end());
        std::printf("%-44s median %6.1f ms  max %6.1f ms  (%zu times)\n", what, ms[ms.size() / 2],
                    ms.back(), ms.size());
    }
};

int benchReact(int times) {
    auto probe = std::make_unique<ProbeOutput>(makePortAudioOutput());
    ProbeOutput* p = probe.get();
    AudioEngine engine;
    if (!startEngine(engine, std::move(probe)))
        return 1;
    // 2 kHz in the first half, 3 kHz in the second.
    const StreamHandle s =
        engine.createStream(std::make_unique<MemoryDecoder>(tones(120.0, 2000.0, 3000.0)));
    engine.setTempo(s, -30.0f);
    addPlayerEqualizer(engine, s);
    engine.play(s, false);
    std::this_thread::sleep_for(1s);
    const double latencyMs = 1000.0 * static_cast<double>(p->latencyFrames()) / kSampleRate;

    // Crossings per frame: 2 kHz gives 0.091, 2 kHz + 3 semitones 0.108, 3 kHz 0.136.
    auto measure = [&](double threshold, bool above, auto&& change) -> double {
        p->arm(threshold, above);
        const std::int64_t t0 = nowNs();
        change();
        const auto deadline = Clock::now() + 2s;
        while (p->hitNs() == 0 && Clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        return p->hitNs() ? static_cast<double>(p->hitNs() - t0) * 1e-6 : -1.0;
    };
    Stats pitch, seek;
    for (int i = 0; i < times; ++i) {
        engine.setPosition(s, 5 * kSampleRate + i * kSampleRate);
        std::this_thread::sleep_for(300ms);
        const double up = measure(0.0995, true, [&] { engine.setPitch(s, 3.0f); });
        if (up >= 0)
            pitch.add(up);
        std::this_thread::sleep_for(200ms);
        const double down = measure(0.0995, false, [&] { engine.setPitch(s, 0.0f); });
        if (down >= 0)
            pitch.add(down);
        std::this_thread::sleep_for(200ms);
        const double jump = measure(0.122, true, [&] { engine.setPosition(s, 70 * kSampleRate); });
        if (jump >= 0)
            seek.add(jump);
    }
    std::printf("device latency (PortAudio's output latency): %.1f ms\n", latencyMs);
    pitch.print("pitch change written by the callback after");
    seek.print("seek answered by the callback after");
    for (double& v : pitch.ms)
        v += latencyMs;
    pitch.print("pitch change heard after (+ device latency)");
    std::printf("volume, pan and equaliser are applied in the callback: the next block written\n");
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
    if (!startEngine(engine, makePortAudioOutput()))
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
    if (!startEngine(engine, makePortAudioOutput()))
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

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const double arg = argc > 2 ? std::atof(argv[2]) : 0.0;
    if (mode == "cpu")
        return benchCpu(arg > 0 ? arg : 20.0);
    if (mode == "react")
        return benchReact(arg > 0 ? static_cast<int>(arg) : 10);
    if (mode == "stress")
        return benchStress(arg > 0 ? arg : 60.0);
    if (mode == "memory")
        return benchMemory();
    std::fprintf(stderr,
                 "usage: bench_live cpu [SECONDS] | react [TIMES] | stress [SECONDS] | memory\n");
    return 2;
}
