// Sound played for real: PortAudio's default device reaching a PulseAudio null sink, recorded
// from the sink's monitor with parec. Skipped when no PulseAudio server answers.
//
// The playing happens in a child process (this test program run again for one test) so that the
// ALSA configuration that routes the default device to PulseAudio is given to it alone, through
// ALSA_CONFIG_PATH, without touching any configuration file of the user.
#include "EngineTestSupport.h"
#include "SoundServerSupport.h"

#include "audio/MemoryDecoder.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace brivano::test {
namespace {

using namespace brivano::audio;

constexpr double kToneSeconds = 3.0;
constexpr double kToneHz = 440.0;
constexpr float kTempo = -30.0f;
constexpr float kPitch = 3.0f;
constexpr const char* kChildVariable = "BRIVANO_PLAYBACK_CHILD";

TEST(RealPlaybackChild, PlaysATone) {
    if (!std::getenv(kChildVariable))
        GTEST_SKIP() << "runs only as the child process of RealPlayback";
    AudioEngine engine;
    ASSERT_TRUE(engine.init(makePortAudioOutput())) << "no output device";
    const StreamHandle s =
        engine.createStream(std::make_unique<MemoryDecoder>(sine(kToneSeconds, kToneHz, 0.5)));
    ASSERT_NE(s, 0u);
    engine.setTempo(s, kTempo);
    engine.setPitch(s, kPitch);
    ASSERT_TRUE(engine.play(s, false));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (engine.state(s) != PlaybackState::Stopped && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(engine.state(s), PlaybackState::Stopped) << "the tone did not end";
    std::printf("underruns: engine %llu, device %llu\n",
                static_cast<unsigned long long>(engine.underrunCount()),
                static_cast<unsigned long long>(engine.deviceUnderrunCount()));
    engine.free(); // stopping the device plays out what it holds
}

TEST(RealPlayback, ATonePlaysAtTheTempoAndPitchSet) {
    const QString missing = soundServerMissing();
    if (!missing.isEmpty()) {
        if (soundServerRequired())
            FAIL() << missing.toStdString();
        GTEST_SKIP() << missing.toStdString();
    }
    const ServerSink ownSink(QStringLiteral("brivano_engine_test"));
    if (ownSink.name().isEmpty()) {
        if (soundServerRequired())
            FAIL() << "the PulseAudio server does not load module-null-sink";
        GTEST_SKIP() << "the PulseAudio server does not load module-null-sink";
    }
    const QString& sink = ownSink.name();

    // ALSA's default device goes to PulseAudio, and there to the test's sink, for the child alone.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile conf(dir.filePath("asound.conf"));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("</usr/share/alsa/alsa.conf>\n"
               "pcm.!default { type pulse }\n"
               "ctl.!default { type pulse }\n");
    conf.close();

    QProcess recorder;
    recorder.start("parec", {"-d", sink + ".monitor", "--format=float32le", "--rate=44100",
                             "--channels=2", "--raw", "--latency-msec=20"});
    ASSERT_TRUE(recorder.waitForStarted(5000));
    QByteArray recorded;
    // Recording runs once the first bytes arrive.
    while (recorded.isEmpty() && recorder.waitForReadyRead(5000))
        recorded += recorder.readAllStandardOutput();
    ASSERT_FALSE(recorded.isEmpty()) << "parec records nothing";

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildVariable, "1");
    env.insert("ALSA_CONFIG_PATH", conf.fileName());
    env.insert("PULSE_SINK", sink); // the pulse plugin's own way to pick the sink
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const auto self = std::filesystem::read_symlink("/proc/self/exe");
    child.start(QString::fromStdString(self.string()),
                {"--gtest_filter=RealPlaybackChild.PlaysATone"});
    ASSERT_TRUE(child.waitForStarted(5000));

    // Record until the child is done and half a second of silence has followed the tone.
    const auto level = [&](qsizetype frame) {
        const float* f = reinterpret_cast<const float*>(recorded.constData()) + 2 * frame;
        return std::fabs(f[0]);
    };
    QDeadlineTimer deadline(30000);
    bool done = false;
    std::string childOutput;
    while (!done && !deadline.hasExpired()) {
        recorder.waitForReadyRead(100);
        recorded += recorder.readAllStandardOutput();
        // Without an event loop a process's state and output move on only in its waitFor calls.
        child.waitForFinished(0);
        childOutput += child.readAll().toStdString();
        if (child.state() != QProcess::NotRunning)
            continue;
        const qsizetype frames = recorded.size() / 8;
        qsizetype last = -1;
        for (qsizetype i = frames - 1; i >= 0 && last < 0; --i) {
            if (level(i) > 0.05f)
                last = i;
        }
        done = last >= 0 && frames - last > 22050;
    }
    child.waitForFinished(1000);
    childOutput += child.readAll().toStdString();
    recorder.terminate();
    recorder.waitForFinished(2000);
    ASSERT_EQ(child.exitCode(), 0) << childOutput;
    ASSERT_TRUE(done) << "no tone recorded; the child said:\n" << childOutput;

    const qsizetype frames = recorded.size() / 8;
    qsizetype first = 0;
    while (first < frames && level(first) <= 0.05f)
        ++first;
    qsizetype last = frames - 1;
    while (last > first && level(last) <= 0.05f)
        --last;
    Samples tone(reinterpret_cast<const float*>(recorded.constData()) + 2 * first,
                 reinterpret_cast<const float*>(recorded.constData()) + 2 * (last + 1));
    const double seconds = static_cast<double>(tone.size() / 2) / kSampleRate;
    const double expectedSeconds = kToneSeconds / (1.0 + kTempo / 100.0);
    EXPECT_NEAR(seconds, expectedSeconds, expectedSeconds * 0.02) << childOutput;
    const double expectedHz = kToneHz * std::pow(2.0, kPitch / 12.0);
    const auto left = channel(tone, 0);
    EXPECT_NEAR(peakFrequencyNear(slice(left, left.size() / 2 - 22050, 44100), expectedHz),
                expectedHz, expectedHz * 0.002)
        << childOutput;
}

} // namespace
} // namespace brivano::test
