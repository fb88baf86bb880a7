// Decoder speed and responsiveness.
//
//   bench_decoder --benchmark_filter=Decode     decode speed per format, in times real time
//   bench_decoder --benchmark_filter=Hour       a one-hour VBR MP3 without table of contents:
//                                                time to first audio, to the exact length,
//                                                seeks, peak memory
//
// The files are made on first use in $TMPDIR/brivano-bench-decoder (the hour takes a minute).
#include "audio/Decoder.h"
#include "audio/FfmpegDecoder.h"
#include "audio/fixtures/Fixtures.h"

#include <QDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <sys/resource.h>

namespace {

using brivano::audio::Decoder;
using brivano::test::AudioFormat;
using Clock = std::chrono::steady_clock;

std::string benchFolder() {
    const std::string folder = QDir::tempPath().toStdString() + "/brivano-bench-decoder";
    std::filesystem::create_directories(folder);
    return folder;
}

// Makes the file once; later runs reuse it.
std::string benchFile(const std::string& name, const brivano::test::ToneSpec& spec) {
    const std::string path = benchFolder() + "/" + name + brivano::test::extensionOf(spec.format);
    if (std::filesystem::exists(path))
        return path;
    std::string error;
    const std::string made = brivano::test::makeToneFile(benchFolder(), name, spec, &error);
    if (made.empty())
        throw std::runtime_error(error);
    return made;
}

// A minute of noisy sweep: busy enough that VBR encoders vary their frames.
std::string minuteOf(AudioFormat format) {
    brivano::test::ToneSpec spec;
    spec.format = format;
    spec.seconds = 60.0;
    spec.frequency = 100.0;
    spec.sweepTo = 8000.0;
    spec.amplitude = 0.3;
    spec.noise = 0.2;
    return benchFile("minute-" + brivano::test::formatName(format), spec);
}

std::string hourMp3() {
    brivano::test::ToneSpec spec;
    spec.format = AudioFormat::Mp3NoToc;
    spec.seconds = 3600.0;
    spec.frequency = 100.0;
    spec.sweepTo = 8000.0;
    spec.amplitude = 0.3;
    spec.noise = 0.2;
    return benchFile("hour", spec);
}

std::unique_ptr<Decoder> openOrFail(benchmark::State& state, const std::string& path) {
    std::string error;
    auto decoder = Decoder::open(path, &error);
    if (!decoder)
        state.SkipWithError(error.c_str());
    return decoder;
}

void BM_Decode(benchmark::State& state) {
    const auto format = static_cast<AudioFormat>(state.range(0));
    state.SetLabel(brivano::test::formatName(format));
    auto decoder = openOrFail(state, minuteOf(format));
    if (!decoder)
        return;
    const std::int64_t length = decoder->waitForExactLength();
    std::vector<float> buffer(4096 * 2);
    for (auto _ : state) {
        decoder->seek(0);
        std::int64_t frames = 0;
        while (const std::int64_t got = decoder->read(buffer.data(), 4096))
            frames += got;
        if (frames != length)
            state.SkipWithError("decoded length differs from the reported length");
        benchmark::DoNotOptimize(buffer.data());
    }
    // Seconds of audio per second of wall time: times real time.
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(length) / 44100.0 *
                                                          static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Decode)
    ->DenseRange(0, static_cast<int>(brivano::test::allFormats().size()) - 1)
    ->Unit(benchmark::kMillisecond);

// Open plus the first block of audio, as the player does when a file is chosen.
void BM_HourFirstAudio(benchmark::State& state) {
    const std::string path = hourMp3();
    std::vector<float> buffer(4096 * 2);
    for (auto _ : state) {
        const auto start = Clock::now();
        std::string error;
        auto decoder = Decoder::open(path, &error);
        const std::int64_t got = decoder ? decoder->read(buffer.data(), 4096) : 0;
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (got != 4096) {
            state.SkipWithError("no first audio");
            break;
        }
        // Closing (which stops the length measurement) is not part of the figure.
    }
}
BENCHMARK(BM_HourFirstAudio)->UseManualTime()->Unit(benchmark::kMillisecond);

// From open until the background measurement has the exact length (and the seek index).
void BM_HourExactLength(benchmark::State& state) {
    const std::string path = hourMp3();
    for (auto _ : state) {
        const auto start = Clock::now();
        std::string error;
        auto decoder = Decoder::open(path, &error);
        if (!decoder) {
            state.SkipWithError(error.c_str());
            break;
        }
        decoder->waitForExactLength();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}
BENCHMARK(BM_HourExactLength)->UseManualTime()->Unit(benchmark::kMillisecond);

// The first seek near the end of a freshly opened file, and the first block after it. Argument
// 0: before the background index exists (FFmpeg finds the place by reading forward); 1: with it.
void BM_HourFirstSeekToEnd(benchmark::State& state) {
    const bool indexed = state.range(0) != 0;
    state.SetLabel(indexed ? "with index" : "before index");
    std::vector<float> buffer(4096 * 2);
    for (auto _ : state) {
        std::string error;
        auto file = brivano::audio::ffmpeg::InputFile::open(hourMp3(), &error);
        brivano::audio::ffmpeg::FfmpegDecoder::Options options;
        options.measureLength = indexed;
        auto decoder =
            file ? brivano::audio::ffmpeg::FfmpegDecoder::open(file, &error, options) : nullptr;
        if (!decoder) {
            state.SkipWithError(error.c_str());
            break;
        }
        decoder->waitForExactLength();
        const auto start = Clock::now();
        decoder->seek(3540LL * 44100);
        benchmark::DoNotOptimize(decoder->read(buffer.data(), 4096));
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}
BENCHMARK(BM_HourFirstSeekToEnd)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A seek to a random place and the first block after it. Argument 0: without the background
// index (FFmpeg's own seeking, which learns the file from its first seeks); 1: with the index.
void BM_HourSeek(benchmark::State& state) {
    const bool indexed = state.range(0) != 0;
    state.SetLabel(indexed ? "with index" : "before index");
    std::string error;
    auto file = brivano::audio::ffmpeg::InputFile::open(hourMp3(), &error);
    brivano::audio::ffmpeg::FfmpegDecoder::Options options;
    options.measureLength = indexed;
    auto decoder =
        file ? brivano::audio::ffmpeg::FfmpegDecoder::open(file, &error, options) : nullptr;
    if (!decoder) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::int64_t length = decoder->waitForExactLength();
    std::mt19937_64 random(42);
    std::uniform_int_distribution<std::int64_t> where(0, length - 44100);
    std::vector<float> buffer(4096 * 2);
    for (auto _ : state) {
        decoder->seek(where(random));
        benchmark::DoNotOptimize(decoder->read(buffer.data(), 4096));
    }
}
BENCHMARK(BM_HourSeek)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Opening, measuring and playing the whole hour: the decoder's share of peak memory.
void BM_HourPlayThrough(benchmark::State& state) {
    const std::string path = hourMp3();
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    std::int64_t frames = 0;
    std::int64_t measuredLength = 0;
    for (auto _ : state) {
        auto decoder = openOrFail(state, path);
        if (!decoder)
            return;
        std::vector<float> buffer(4096 * 2);
        frames = 0;
        while (const std::int64_t got = decoder->read(buffer.data(), 4096))
            frames += got;
        measuredLength = decoder->waitForExactLength();
    }
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    if (frames != measuredLength)
        state.SkipWithError("decoded length differs from the measured length");
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(frames) / 44100.0 *
                                                          static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
    state.counters["peak_rss_MB"] = static_cast<double>(after.ru_maxrss) / 1024.0;
    state.counters["peak_rss_growth_MB"] =
        static_cast<double>(after.ru_maxrss - before.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_HourPlayThrough)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
