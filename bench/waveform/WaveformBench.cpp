// The waveform overview's figures (run the first through the sound server, e.g.
// scripts/with-sound-server.sh build/bench/waveform/bench_waveform load):
//
//   bench_waveform load [TIMES]   a 60-minute MP3 (made with ffmpeg on first use) playing at
//                                 tempo -30, pitch +3 through the default device while its
//                                 overview is computed: time from the load to the first buckets
//                                 and to the whole overview, underruns during it; then the same
//                                 file's overview from the cache
//   bench_waveform cache [TIMES]  a 60-minute file's overview opened again from the cache
//   bench_waveform paint [SECONDS]
//                                 CPU of the strip at full width (907 px) showing a 60-minute
//                                 overview while "playing": the playhead timer at the display's
//                                 rate and the window's position tick, the view showing the whole
//                                 file and then zoomed to 10 s, offscreen (callgrind counts each
//                                 phase with --dump-after='*runFor*')
#include "app/WaveformStrip.h"
#include "audio/AudioEngine.h"
#include "audio/AudioOutput.h"
#include "audio/fixtures/Fixtures.h"
#include "waveform/WaveformLoader.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/resource.h>

namespace {

using namespace brivano;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs the event loop (sleeping while there is nothing to do) until `done` holds, checked every
// 50 ms, or for `seconds` when that is more than 0. Without `done` nothing else wakes the loop.
void runFor(double seconds, const std::function<bool()>& done = {}) {
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    if (done)
        check.start(50);
    if (seconds > 0)
        QTimer::singleShot(std::chrono::milliseconds(std::llround(seconds * 1000)), &loop,
                           &QEventLoop::quit);
    loop.exec();
}

// The same hour of MP3 as the engine's live benchmarks (a sweep with swelling noise).
std::string hourMp3() {
    const std::string folder = QDir::tempPath().toStdString() + "/brivano-bench-engine";
    std::filesystem::create_directories(folder);
    test::ToneSpec spec;
    spec.format = test::AudioFormat::Mp3;
    spec.seconds = 3600.0;
    spec.frequency = 110.0;
    spec.sweepTo = 4000.0;
    spec.amplitude = 0.3;
    spec.noise = 0.1;
    const std::string path = folder + "/hour-mp3" + test::extensionOf(spec.format);
    if (std::filesystem::exists(path))
        return path;
    std::string error;
    const std::string made = test::makeToneFile(folder, "hour-mp3", spec, &error);
    if (made.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
    }
    return made;
}

int benchLoad(int times) {
    const std::string path = hourMp3();
    audio::AudioEngine engine;
    if (!engine.init(audio::makePortAudioOutput())) {
        std::fprintf(stderr, "no output device (error %d)\n", int(engine.lastError()));
        return 1;
    }
    const audio::StreamHandle s = engine.createStream(path);
    engine.setTempo(s, -30.0f);
    engine.setPitch(s, 3.0f);
    engine.play(s, true);
    QTest::qWait(1000); // the stream settles before anything is measured

    QTemporaryDir cache;
    const QString fingerprint = QStringLiteral("0badc0ffee0badc0ffee0badc0ffee00");
    std::printf("60-minute MP3 playing at tempo -30, pitch +3; overview of the same file:\n");
    for (int run = 0; run < times; ++run) {
        QDir(cache.path()).removeRecursively();
        for (bool fromCache : {false, true}) {
            waveform::WaveformLoader loader;
            loader.setCacheFolder(cache.path());
            const std::uint64_t lateAtStart = engine.underrunCount();
            const std::uint64_t deviceAtStart = engine.deviceUnderrunCount();
            const auto start = Clock::now();
            double first = -1.0;
            double whole = -1.0;
            // Woken by the loader's news only: the event loop sleeps in between.
            QEventLoop wait;
            QObject::connect(&loader, &waveform::WaveformLoader::peaksChanged, &wait, [&] {
                if (first < 0 && !loader.peaks().empty())
                    first = msSince(start);
                if (loader.complete()) {
                    whole = msSince(start);
                    wait.quit();
                }
            });
            loader.load(QString::fromStdString(path), fingerprint);
            if (!loader.complete())
                wait.exec();
            if (first < 0)
                first = whole;
            std::printf(
                "  %-12s first buckets %7.1f ms, whole overview %7.1f ms (%zu buckets, "
                "%s), underruns %llu late / %llu device\n",
                fromCache ? "from cache:" : "decoded:", first, whole, loader.peaks().size(),
                loader.state().fromCache ? "cache" : "decoder",
                static_cast<unsigned long long>(engine.underrunCount() - lateAtStart),
                static_cast<unsigned long long>(engine.deviceUnderrunCount() - deviceAtStart));
            // The cache is written by the job after its last bucket; wait for the file.
            if (!fromCache)
                while (!QFile::exists(waveform::PeakCachePath(cache.path(), fingerprint)))
                    QTest::qWait(10);
        }
    }
    engine.stop(s);
    engine.free();
    return 0;
}

constexpr std::int64_t kHourFrames = std::int64_t{3600} * audio::kSampleRate;

// The overview of an hour of notes: a pulse every half second, decaying, its loudness swelling
// and fading over a few seconds. Written to the cache in `folder` under `fingerprint`.
bool cacheHourOverview(const QString& folder, const QString& fingerprint) {
    waveform::Overview overview;
    overview.frames = kHourFrames;
    overview.peaks.resize(static_cast<std::size_t>(waveform::BucketsForFrames(overview.frames)));
    for (std::size_t i = 0; i < overview.peaks.size(); ++i) {
        const double t = double(i) * waveform::kFramesPerBucket / audio::kSampleRate;
        const double envelope = std::exp(-8.0 * std::fmod(t, 0.5)) * (0.4 + 0.3 * std::sin(t));
        const auto level = static_cast<std::int16_t>(std::lround(envelope * 32767));
        overview.peaks[i] = {static_cast<std::int16_t>(-level), level};
    }
    return waveform::WritePeakCache(waveform::PeakCachePath(folder, fingerprint), fingerprint,
                                    overview);
}

std::unique_ptr<audio::Decoder> noDecoder(std::stop_token) {
    return {};
}

// A 60-minute file's cached overview (the same size as an MP3 hour's) opened again, without a
// stream playing: from the load call until the whole overview is in the loader.
int benchCache(int times) {
    QTemporaryDir cache;
    const QString fingerprint = QStringLiteral("0badc0ffee0badc0ffee0badc0ffee01");
    if (!cacheHourOverview(cache.path(), fingerprint))
        return 1;
    std::printf("60-minute overview (%lld buckets) from the cache:\n",
                static_cast<long long>(waveform::BucketsForFrames(kHourFrames)));
    for (int run = 0; run < times; ++run) {
        waveform::WaveformLoader loader;
        loader.setCacheFolder(cache.path());
        QEventLoop wait;
        QObject::connect(&loader, &waveform::WaveformLoader::peaksChanged, &wait, [&] {
            if (loader.complete())
                wait.quit();
        });
        const auto start = Clock::now();
        loader.load(noDecoder, fingerprint);
        if (!loader.complete())
            wait.exec();
        std::printf("  %7.1f ms (%s)\n", msSince(start),
                    loader.state().fromCache ? "cache" : "NOT FROM THE CACHE");
    }
    return 0;
}

int benchPaint(double seconds) {
    // The overview comes from the cache: what is measured is the drawing, not the decoding.
    QTemporaryDir cache;
    const QString fingerprint = QStringLiteral("0badc0ffee0badc0ffee0badc0ffee02");
    if (!cacheHourOverview(cache.path(), fingerprint))
        return 1;
    waveform::WaveformLoader loader;
    loader.setCacheFolder(cache.path());
    loader.load(noDecoder, fingerprint);
    runFor(0.0, [&] { return loader.complete(); });
    if (loader.state().failed)
        return 1;

    app::WaveformStrip strip(loader);
    strip.resize(907, 72);
    const std::int64_t length = kHourFrames;
    strip.setLengthEstimate(length);
    strip.setRegion(length / 3, length / 3 + 20 * audio::kSampleRate);
    strip.show();
    QTest::qWait(200);

    int paints = 0;
    struct PaintCounter : QObject {
        int* count;
        explicit PaintCounter(int* c) : count(c) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint)
                ++*count;
            return false;
        }
    } counter(&paints);
    strip.installEventFilter(&counter);

    std::printf(
        "Waveform strip, 907 x 72 px, 60-minute overview, playhead at the display's rate:\n");
    for (bool zoomed : {false, true}) {
        if (zoomed) {
            // About 10 s across the strip: the view turns a page now and then.
            QWheelEvent wheel(QPointF(450, 36), strip.mapToGlobal(QPointF(450, 36)), QPoint(),
                              QPoint(0, 120 * 26), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                              false);
            QCoreApplication::sendEvent(&strip, &wheel);
        }
        const auto start = Clock::now();
        const std::int64_t from = length / 3;
        strip.setPositionSource([start, from] {
            return from + std::int64_t(msSince(start) * audio::kSampleRate / 1000.0);
        });
        // The window's position tick, as it passes the length and the position on while playing.
        QTimer positionTick;
        positionTick.setInterval(500);
        QObject::connect(&positionTick, &QTimer::timeout, &strip, [&strip, length] {
            strip.setLengthEstimate(length);
            strip.refreshPlayhead();
        });
        paints = 0;
        const double cpuAtStart = cpuSeconds();
        positionTick.start();
        strip.setPlaying(true);
        runFor(seconds);
        strip.setPlaying(false);
        const double cpu = cpuSeconds() - cpuAtStart;
        const double wall = msSince(start) / 1000.0;
        std::printf("  %-18s %5.2f %% of a core (%.3f s CPU in %.1f s, %d paint events, view %.1f "
                    "s wide)\n",
                    zoomed ? "zoomed in:" : "whole file:", 100.0 * cpu / wall, cpu, wall, paints,
                    double(strip.view().span()) / audio::kSampleRate);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "load")
        return benchLoad(argc > 2 ? std::atoi(argv[2]) : 3);
    if (what == "cache")
        return benchCache(argc > 2 ? std::atoi(argv[2]) : 10);
    if (what == "paint")
        return benchPaint(argc > 2 ? std::atof(argv[2]) : 10.0);
    std::fprintf(stderr, "usage: bench_waveform load [TIMES] | cache [TIMES] | paint [SECONDS]\n");
    return 2;
}
