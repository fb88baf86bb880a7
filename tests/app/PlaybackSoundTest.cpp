// Played for real: the window on the PortAudio output into a null sink of the sound server,
// recorded from the sink's monitor. A gated tone (half a second of 440 Hz at the start of every
// second) played at tempo -30 and pitch +3 must come out at 523 Hz with its tone onsets 1/0.7 s
// apart.
#include "app/Controls.h"
#include "app/PlayerFixture.h"
#include "app/ValueSlider.h"
#include "audio/EngineTestSupport.h"

#include <QProcess>
#include <cmath>
#include <cstring>

using namespace brivano;
using namespace brivano::testing;
using audio::PlaybackState;

namespace {

constexpr double kSourceHz = 440.0;
constexpr double kSourcePeriod = 1.0; // seconds from one tone onset to the next
constexpr double kSourceSeconds = 4.0;

constexpr const char* kSinkName = "brivano_player_test";

// A null sink of the test's own, made the default for this process's sound, so that nothing else
// playing on the same server mixes into the recording. Removed again at the end.
class PrivateSink {
public:
    bool load() {
        std::string module;
        if (!test::runProgram(
                "pactl", {"load-module", "module-null-sink", std::string("sink_name=") + kSinkName},
                &module))
            return false;
        m_module = QString::fromStdString(module).trimmed().toStdString();
        qputenv("PULSE_SINK", kSinkName);
        return !m_module.empty();
    }
    ~PrivateSink() {
        qunsetenv("PULSE_SINK");
        if (!m_module.empty())
            test::runProgram("pactl", {"unload-module", m_module});
    }

private:
    std::string m_module;
};

// Records the private sink's monitor as interleaved stereo float at 44100 Hz.
class MonitorRecording {
public:
    bool start() {
        m_process.start("parec",
                        {QStringLiteral("--device=%1.monitor").arg(kSinkName), "--format=float32le",
                         "--rate=44100", "--channels=2", "--latency-msec=20"});
        if (!m_process.waitForStarted(5000))
            return false;
        // Recording runs once the first bytes arrive.
        return QTest::qWaitFor([this] { return m_process.bytesAvailable() > 0; }, 5000);
    }
    std::int64_t framesSoFar() const { return (m_data.size() + m_process.bytesAvailable()) / 8; }
    std::vector<float> stop() {
        m_data += m_process.readAllStandardOutput();
        m_process.terminate();
        m_process.waitForFinished(5000);
        m_data += m_process.readAllStandardOutput();
        std::vector<float> samples(static_cast<std::size_t>(m_data.size()) / sizeof(float) / 2 * 2);
        std::memcpy(samples.data(), m_data.constData(), samples.size() * sizeof(float));
        return samples;
    }
    void collect() { m_data += m_process.readAllStandardOutput(); }

private:
    QProcess m_process;
    QByteArray m_data;
};

// Start times (seconds) of the tone bursts in `mono`: where a 10 ms envelope rises above half its
// peak after at least 0.2 s below a tenth of it. The gaps between bursts last 0.7 s, so a short
// dropout inside a burst (a slow machine's underrun) starts no new one.
std::vector<double> onsets(const std::vector<float>& mono) {
    const std::size_t window = audio::kSampleRate / 100;
    constexpr int kQuietWindows = 20;
    std::vector<double> envelope;
    for (std::size_t i = 0; i + window <= mono.size(); i += window)
        envelope.push_back(test::rms(test::slice(mono, i, window)));
    double peak = 0.0;
    for (double e : envelope)
        peak = std::max(peak, e);
    std::vector<double> result;
    int quietRun = kQuietWindows; // the recording starts before the sound
    for (std::size_t k = 0; k < envelope.size(); ++k) {
        if (envelope[k] < peak / 10) {
            ++quietRun;
        } else {
            if (envelope[k] > peak / 2 && quietRun >= kQuietWindows)
                result.push_back(static_cast<double>(k * window) / audio::kSampleRate);
            if (envelope[k] > peak / 2)
                quietRun = 0;
        }
    }
    return result;
}

class PlaybackSoundTest : public PlayerFixture {};

TEST_F(PlaybackSoundTest, AToneAtTempoMinus30AndPitchPlus3SoundsSlowerAndHigher) {
    if (!test::runProgram("pactl", {"info"})) {
        // Under scripts/with-sound-server.sh (make test, CI) a missing server is a failure.
        if (qEnvironmentVariableIsSet("BRIVANO_REQUIRE_SOUND"))
            FAIL() << "no sound server answers `pactl info`";
        GTEST_SKIP()
            << "no sound server: `pactl info` fails (scripts/with-sound-server.sh starts one)";
    }

    QTemporaryDir folder;
    const QString file = folder.filePath("gated.wav");
    // sgn(sin(2 pi t)) is positive in the first half of every second: the tone's gate.
    ASSERT_TRUE(test::runProgram("ffmpeg",
                                 {"-v", "error", "-y", "-f", "lavfi", "-i",
                                  "aevalsrc=0.5*sin(2*PI*440*t)*(1+sgn(sin(2*PI*t)))/2:s=44100:d=4",
                                  "-ac", "2", "-c:a", "pcm_s16le", file.toStdString()}));

    PrivateSink sink;
    ASSERT_TRUE(sink.load()) << "pactl could not add a null sink";
    m_makeOutput = [] { return audio::makePortAudioOutput(); };
    app::TfrmMain& w = createWindow();
    ASSERT_FALSE(w.startupFailed()) << "the PortAudio output did not start";
    showPlayer();

    MonitorRecording recording;
    ASSERT_TRUE(recording.start()) << "parec did not record";

    FindControl<app::ValueSlider>(w, "tbTempo")->setPosition(-30);
    w.LoadAudio(file);
    ASSERT_NE(w.session().stream(), 0u);
    FindControl<app::ValueSlider>(w, "tbPitch")
        ->setPosition(3); // after the load, which applies the file's stored pitch
    selectPlaylistEntry();
    releaseKey(Qt::Key_Space);
    ASSERT_EQ(state(), PlaybackState::Playing);

    const double played = kSourceSeconds / 0.7;
    EXPECT_TRUE(QTest::qWaitFor([&] { return state() == PlaybackState::Stopped; },
                                static_cast<int>(played * 1000) + 10000))
        << "the file plays to its end";
    // The device's latency: what was played last still reaches the monitor.
    const std::int64_t target = recording.framesSoFar() + audio::kSampleRate / 2;
    const bool tailRecorded = QTest::qWaitFor(
        [&] {
            recording.collect();
            return recording.framesSoFar() >= target;
        },
        5000);
    EXPECT_TRUE(tailRecorded) << "the last of the sound reaches the monitor";
    const auto left = test::channel(recording.stop(), 0);

    const auto starts = onsets(left);
    ASSERT_EQ(starts.size(), 4u) << "one onset per second of the source";
    const double spacing = (starts.back() - starts.front()) / 3.0;
    EXPECT_NEAR(spacing, kSourcePeriod / 0.7, 0.03 * kSourcePeriod / 0.7) << "70 % speed";

    const double expectedHz = kSourceHz * std::pow(2.0, 3.0 / 12.0);
    for (double start : starts) {
        // The middle 0.4 s of each 0.71 s burst.
        const auto from = static_cast<std::size_t>((start + 0.15) * audio::kSampleRate);
        const auto count = static_cast<std::size_t>(0.4 * audio::kSampleRate);
        ASSERT_LE(from + count, left.size());
        EXPECT_NEAR(test::peakFrequencyNear(test::slice(left, from, count), expectedHz, 0.2),
                    expectedHz, 0.01 * expectedHz)
            << "burst at " << start << " s";
    }
}

} // namespace
