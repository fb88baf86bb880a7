// How long the window stops answering its event loop: a 10 ms timer on the GUI thread notes how
// late each of its ticks comes, and the longest lateness is the longest stall. Cases: start-up
// with a store of 10,000 records (its full check included); loading a WAV that states a sample
// rate of 1 Hz; loading a sparse 8 GB file named like an MP3. The window runs offscreen on a null
// output, with the test suite's scripted desktop, so that no box waits for a click.
//
//   bench_responsiveness [TIMES]   each case TIMES times (default 3)
#include "BigStoreFile.h"
#include "app/DataFolder.h"
#include "app/MainForm.h"
#include "app/ScriptedDesktop.h"
#include "audio/AudioEngine.h"
#include "audio/AudioOutput.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace brivano;

constexpr int kTickMs = 10;
// After the action the meter runs on this long, so that work the action queued is measured too.
constexpr int kSettleMs = 500;
constexpr int kStoreRecords = 10000;

class StallMeter {
public:
    StallMeter() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kTickMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_clock.start();
        m_timer.start();
    }
    double longestMs() const { return static_cast<double>(m_longestNs) / 1e6; }

private:
    void tick() {
        const qint64 now = m_clock.nsecsElapsed();
        m_longestNs = std::max(m_longestNs, now - m_lastNs - qint64{kTickMs} * 1'000'000);
        m_lastNs = now;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    qint64 m_longestNs = 0;
};

// The longest stall while `action` runs from the event loop, and kSettleMs after it.
double LongestStallMs(const std::function<void()>& action) {
    StallMeter meter;
    QEventLoop loop;
    QTimer::singleShot(2 * kTickMs, [&] {
        action();
        QTimer::singleShot(kSettleMs, &loop, &QEventLoop::quit);
    });
    loop.exec();
    return meter.longestMs();
}

// 4,044 bytes: a stereo 16-bit header stating 1 Hz, and 4,000 bytes of samples.
bool WriteOneHertzWav(const QString& path) {
    QByteArray wav;
    const auto u32 = [&wav](quint32 v) {
        for (int i = 0; i < 4; ++i)
            wav.append(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    const auto u16 = [&wav](quint16 v) {
        wav.append(static_cast<char>(v & 0xff));
        wav.append(static_cast<char>(v >> 8));
    };
    constexpr quint32 kData = 4000;
    wav.append("RIFF");
    u32(36 + kData);
    wav.append("WAVEfmt ");
    u32(16);
    u16(1);  // PCM
    u16(2);  // channels
    u32(1);  // samples per second
    u32(4);  // bytes per second
    u16(4);  // block
    u16(16); // bits
    wav.append("data");
    u32(kData);
    wav.append(QByteArray(kData, '\x11'));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(wav) == wav.size();
}

bool WriteSparseFile(const QString& path, qint64 bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(bytes);
}

double LoadAverage() {
    double one = 0.0;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &one) != 1)
            one = 0.0;
        std::fclose(f);
    }
    return one;
}

void Report(const char* what, const std::vector<double>& stalls) {
    std::printf("%-46s", what);
    for (double ms : stalls)
        std::printf(" %8.1f", ms);
    std::printf("   max %8.1f ms\n", *std::max_element(stalls.begin(), stalls.end()));
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int times = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    QTemporaryDir documents;
    QTemporaryDir files;
    const std::optional<QString> data = app::EnsureDataFolder(documents.path());
    const QString wav = files.filePath(QStringLiteral("one-hertz.wav"));
    const QString giant = files.filePath(QStringLiteral("giant.mp3"));
    if (!documents.isValid() || !files.isValid() || !data ||
        !bench::WriteStoreOfRecords(*data + QStringLiteral("presetdata.cds"), kStoreRecords) ||
        !WriteOneHertzWav(wav) || !WriteSparseFile(giant, qint64{8} << 30)) {
        std::fprintf(stderr, "cannot make the files\n");
        return 1;
    }

    testing::ScriptedDesktop desktop;
    audio::AudioEngine engine;
    const app::OutputFactory makeOutput = [] { return std::make_unique<audio::NullOutput>(); };
    std::unique_ptr<app::TfrmMain> window;
    std::printf("load average at the start %.2f\n", LoadAverage());
    std::printf("longest stall of the window's event loop, ms (each run, then the longest)\n");

    std::vector<double> startup, hostile, sparse;
    for (int i = 0; i < times; ++i) {
        window.reset();
        startup.push_back(LongestStallMs([&] {
            window = std::make_unique<app::TfrmMain>(documents.path(), engine, makeOutput, desktop);
            if (!window->startupFailed())
                window->show();
        }));
        if (window->startupFailed()) {
            std::fprintf(stderr, "the window did not start\n");
            return 1;
        }
        hostile.push_back(LongestStallMs([&] { window->LoadAudio(wav); }));
        sparse.push_back(LongestStallMs([&] { window->LoadAudio(giant); }));
    }
    Report("start-up, 10,000-record store, full check", startup);
    Report("load of a WAV stating 1 Hz", hostile);
    Report("load of a sparse 8 GB \".mp3\"", sparse);
    std::printf("load average at the end %.2f; boxes shown %lld\n", LoadAverage(),
                static_cast<long long>(desktop.boxes().size()));
    window.reset();
    return 0;
}
