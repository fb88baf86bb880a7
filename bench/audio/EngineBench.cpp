// Engine speed on a null output.
//
//   bench_engine --benchmark_filter=Format    a minute of each of the eight file types rendered
//                                             at tempo -30, pitch +3 with the equaliser on
//                                             (decode + stretch + equaliser), in times real time
//   bench_engine --benchmark_filter=Stretch   the same on generated sound, per tempo
//   bench_engine --benchmark_filter=Equalizer eight bands on a block of 1024 frames
//
// The files are made on first use in $TMPDIR/brivano-bench-engine.
#include "audio/AudioEngine.h"
#include "audio/Equalizer.h"
#include "audio/MemoryDecoder.h"
#include "audio/fixtures/Fixtures.h"

#include <QDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <random>
#include <stdexcept>

namespace {

using namespace brivano::audio;
using brivano::test::AudioFormat;
using Clock = std::chrono::steady_clock;

// Band centres in Hz, indexed by band number; both equaliser set-ups below take band b's centre
// from kCentres[b].
constexpr float kCentres[8] = {30, 64, 115, 250, 560, 1000, 2000, 3000};

// Generates a minute of noisy sweep for `format` only when no file of that name exists yet, so
// later runs skip the slow encoding; a failure of the generator throws with its message.
std::string benchFile(AudioFormat format) {
    const std::string folder = QDir::tempPath().toStdString() + "/brivano-bench-engine";
    std::filesystem::create_directories(folder);
    const std::string name = "minute-" + brivano::test::formatName(format);
    const std::string path = folder + "/" + name + brivano::test::extensionOf(format);
    if (std::filesystem::exists(path))
        return path;
    brivano::test::ToneSpec spec;
    spec.format = format;
    spec.seconds = 60.0;
    spec.frequency = 110.0;
    spec.sweepTo = 4000.0;
    spec.amplitude = 0.3;
    spec.noise = 0.1;
    std::string error;
    const std::string made = brivano::test::makeToneFile(folder, name, spec, &error);
    if (made.empty())
        throw std::runtime_error(error);
    return made;
}

void addPlayerEqualizer(AudioEngine& engine, StreamHandle s) {
    const FxHandle fx = engine.addEqualizer(s);
    for (int b = 0; b < 8; ++b) {
        PeakEqBand band;
        band.lBand = b;
        band.fCenter = kCentres[b];
        // b % 3 - 1 gives gains -1, 0, +1, -1, 0, +1, -1, 0 for bands 0 to 7, so the bands differ
        // and none is left at zero throughout.
        band.fGain = static_cast<float>(b % 3) - 1.0f;
        engine.setEqBand(fx, band);
    }
}

// Plays the stream to its end on the null output; returns the frames it played.
std::int64_t playToEnd(AudioEngine& engine, NullOutput& output, StreamHandle s) {
    // Room for 4096 interleaved stereo frames, two floats each, matching the count passed to
    // advance().
    std::vector<float> buffer(4096 * 2);
    engine.play(s, false);
    // Nothing else pulls sound from the null output, so this loop drives the whole render, one
    // 4096-frame block per call, until the stream leaves the Playing state at its end.
    while (engine.state(s) == PlaybackState::Playing)
        output.advance(4096, buffer.data());
    return engine.framesOutput(s);
}

void BM_Format(benchmark::State& state, AudioFormat format) {
    const std::string path = benchFile(format);
    double audioSeconds = 0.0;
    // A fresh engine and output each iteration, so opening the file and measuring its length are
    // timed along with the rendering.
    for (auto _ : state) {
        AudioEngine engine;
        auto out = std::make_unique<NullOutput>();
        // Kept before ownership moves into the engine; it stays valid while `engine` lives, which
        // covers this iteration.
        NullOutput* output = out.get();
        engine.init(std::move(out));
        const StreamHandle s = engine.createStream(path);
        if (!s) {
            state.SkipWithError("the file does not open");
            return;
        }
        // Makes lengthFrames() below exact; the wait is part of the timed iteration.
        engine.waitForExactLength(s);
        engine.setTempo(s, -30.0f);
        engine.setPitch(s, 3.0f);
        addPlayerEqualizer(engine, s);
        benchmark::DoNotOptimize(playToEnd(engine, *output, s));
        // Source seconds, not output seconds: at tempo -30 more output is rendered, but the figure
        // still counts 60 s per pass.
        audioSeconds += static_cast<double>(engine.lengthFrames(s)) / kSampleRate;
    }
    // Source seconds per second of processing: "times real time".
    state.counters["x_realtime"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
}

void BM_Stretch(benchmark::State& state) {
    // The argument is the tempo, one of the values registered below, from -75 to 75.
    const float tempo = static_cast<float>(state.range(0));
    std::vector<float> source(60 * kSampleRate * 2);
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
    for (std::size_t i = 0; i < source.size() / 2; ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        // The phase is 2π(220 + 40t)t, so the frequency is 220 + 80t Hz: 220 Hz at the start, 5020
        // Hz at 60 s.
        const auto v =
            static_cast<float>(0.3 * std::sin(2.0 * std::numbers::pi * (220.0 + 40.0 * t) * t));
        // Separate noise per channel keeps left and right from being identical; the fixed seed
        // makes every run render the same source.
        source[2 * i] = v + noise(rng);
        source[2 * i + 1] = v + noise(rng);
    }
    double audioSeconds = 0.0;
    for (auto _ : state) {
        AudioEngine engine;
        auto out = std::make_unique<NullOutput>();
        NullOutput* output = out.get();
        engine.init(std::move(out));
        const StreamHandle s = engine.createStream(std::make_unique<MemoryDecoder>(source));
        engine.setTempo(s, tempo);
        engine.setPitch(s, 3.0f);
        addPlayerEqualizer(engine, s);
        benchmark::DoNotOptimize(playToEnd(engine, *output, s));
        // Adds the whole 60 s of source per pass whatever the tempo, so tempos compare by source
        // time processed.
        audioSeconds += 60.0;
    }
    state.counters["x_realtime"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
}

void BM_Equalizer(benchmark::State& state) {
    Equalizer eq;
    for (int b = 0; b < 8; ++b) {
        PeakEqBand band;
        band.lBand = b;
        band.fCenter = kCentres[b];
        // All eight bands at the same gain of 3, unlike the player's mixed set-up above.
        band.fGain = 3.0f;
        eq.setBand(band);
    }
    std::vector<float> block(1024 * 2);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    for (float& v : block)
        v = noise(rng);
    for (auto _ : state) {
        // Filters in place, so each iteration processes the previous iteration's output; the block
        // is never refilled.
        eq.process(block.data(), 1024);
        benchmark::DoNotOptimize(block.data());
    }
    // 1024 frames are 1024 / kSampleRate seconds of sound per iteration; kIsRate divides the total
    // by the elapsed time.
    state.counters["x_realtime"] =
        benchmark::Counter(1024.0 / kSampleRate * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

} // namespace

// UseRealTime bases the time, and so the x_realtime rate, on wall time rather than the benchmark
// thread's CPU time.
BENCHMARK_CAPTURE(BM_Format, wav, AudioFormat::Wav)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Format, mp3, AudioFormat::Mp3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Format, ogg, AudioFormat::OggVorbis)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Format, flac, AudioFormat::Flac)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Format, aac, AudioFormat::Aac)->Unit(benchmark::kMillisecond)->UseRealTime();
// MP4 and M4A files are the same container; the AAC one stands for both, ALAC besides.
BENCHMARK_CAPTURE(BM_Format, m4a_mp4_aac, AudioFormat::M4aAac)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Format, m4a_alac, AudioFormat::M4aAlac)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Format, wma, AudioFormat::Wma)->Unit(benchmark::kMillisecond)->UseRealTime();
// One run per tempo, from -75 to +75, each with pitch +3 and the equaliser on.
BENCHMARK(BM_Stretch)
    ->Arg(-75)
    ->Arg(-30)
    ->Arg(0)
    ->Arg(30)
    ->Arg(75)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Left at the framework's default unit and iteration count, as a single block is quick.
BENCHMARK(BM_Equalizer);

BENCHMARK_MAIN();
