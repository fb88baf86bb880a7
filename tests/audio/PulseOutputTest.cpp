// The sound server's native output: sound reaching a null sink (recorded from its monitor), the
// output's start and stop, underflows reaching the engine's counter, and the choice between it
// and PortAudio when no server answers.
#include "EngineTestSupport.h"
#include "SoundServerSupport.h"

#include "audio/MemoryDecoder.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

namespace brivano::test {
namespace {

using namespace brivano::audio;
using namespace std::chrono_literals;

constexpr double kToneHz = 440.0;
constexpr double kHeard = 0.05;  // left-channel RMS of a 0.5 sine is 0.35
constexpr double kSilent = 1e-4; // the null sink's silence is exact zeros

// Sets an environment variable for a scope and restores the earlier state.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name)) {
        qputenv(name, value);
    }
    ~ScopedVariable() {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

// A sound server with a sink of the test's own, or the test skips (fails under
// scripts/with-sound-server.sh).
class PulseOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString missing = soundServerMissing();
        if (!missing.isEmpty()) {
            if (soundServerRequired())
                FAIL() << missing.toStdString();
            GTEST_SKIP() << missing.toStdString();
        }
        m_sink = std::make_unique<ServerSink>(QStringLiteral("brivano_pulse_test"));
        ASSERT_FALSE(m_sink->name().isEmpty()) << "the sound server does not load a null sink";
        ASSERT_TRUE(m_recording.start(m_sink->name())) << "parec records nothing";
    }

    // Records until the last 0.2 s are the tone (or silence), within 5 s.
    bool recordUntilHeard(bool tone) {
        return m_recording.recordUntil(
            [tone](const Samples& s) {
                const double level = tailLevel(s, 0.2);
                return tone ? level > kHeard : s.size() > 2 * 8820 && level < kSilent;
            },
            5000);
    }

    std::unique_ptr<ServerSink> m_sink;
    SinkRecording m_recording;
};

TEST_F(PulseOutputTest, PlaysPausesAndPlaysAgainAfterTheOutputWasClosed) {
    AudioEngine engine;
    ASSERT_TRUE(engine.init(makePulseOutput()));
    const StreamHandle s =
        engine.createStream(std::make_unique<MemoryDecoder>(sine(30.0, kToneHz, 0.5)));
    ASSERT_NE(s, 0u);

    ASSERT_TRUE(engine.play(s, false));
    ASSERT_TRUE(recordUntilHeard(true)) << "the tone does not arrive at the sink";
    ASSERT_TRUE(
        m_recording.recordUntil([](const Samples& x) { return x.size() > 2 * 44100; }, 5000));
    const auto left = channel(m_recording.samples(), 0);
    EXPECT_NEAR(peakFrequencyNear(slice(left, left.size() - 22050, 22050), kToneHz), kToneHz, 2.0);

    ASSERT_TRUE(engine.pause(s));
    EXPECT_TRUE(recordUntilHeard(false)) << "sound goes on after pause";
    // The device is closed (as while idle) and opened again by play.
    ASSERT_TRUE(engine.closeIdleOutput());
    EXPECT_FALSE(engine.isOutputOpen());
    ASSERT_TRUE(engine.play(s, false));
    EXPECT_TRUE(engine.isOutputOpen());
    EXPECT_TRUE(recordUntilHeard(true)) << "no tone after the output was opened again";
}

// Passes the engine's callback on, and holds the device thread once, long enough for the
// server's buffer to run dry.
class StallingOutput : public AudioOutput {
public:
    explicit StallingOutput(std::unique_ptr<AudioOutput> inner) : m_inner(std::move(inner)) {}
    bool start(RenderCallback callback, std::string* error) override {
        return m_inner->start(
            [this, callback = std::move(callback)](float* out, int frames) {
                if (m_stall.exchange(false))
                    std::this_thread::sleep_for(300ms);
                callback(out, frames);
            },
            error);
    }
    void stop() override { m_inner->stop(); }
    std::int64_t latencyFrames() const override { return m_inner->latencyFrames(); }
    std::uint64_t deviceUnderruns() const override { return m_inner->deviceUnderruns(); }
    void stallOnce() { m_stall = true; }

private:
    std::unique_ptr<AudioOutput> m_inner;
    std::atomic<bool> m_stall{false};
};

TEST_F(PulseOutputTest, AStarvedStreamIsCountedByTheEngine) {
    auto output = std::make_unique<StallingOutput>(makePulseOutput());
    StallingOutput& stalling = *output;
    AudioEngine engine;
    ASSERT_TRUE(engine.init(std::move(output)));
    const StreamHandle s =
        engine.createStream(std::make_unique<MemoryDecoder>(sine(30.0, kToneHz, 0.5)));
    ASSERT_TRUE(engine.play(s, false));
    ASSERT_TRUE(recordUntilHeard(true));
    const std::uint64_t before = engine.deviceUnderrunCount();

    stalling.stallOnce();
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (engine.deviceUnderrunCount() == before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_GT(engine.deviceUnderrunCount(), before);
    EXPECT_TRUE(recordUntilHeard(true)) << "the tone does not come back after the underflow";
}

// The server relays requests and sound through its main thread, which a busy machine can hold up
// for tens of milliseconds; only what waits in the stream's own buffer covers that. Most of the
// latency must wait there, not in the sink.
TEST_F(PulseOutputTest, MostOfTheLatencyWaitsInTheStreamsOwnBuffer) {
    auto output = makePulseOutput();
    std::string error;
    ASSERT_TRUE(output->start(
        [](float* out, int frames) { std::fill(out, out + 2 * frames, 0.25f); }, &error))
        << error;
    const double latencyMs = 1000.0 * static_cast<double>(output->latencyFrames()) / kSampleRate;
    // The stream's buffer is refilled after every bite the sink takes: its fullest moments show
    // how much it holds. Once it has been full the sink holds at most one bite.
    double fullest = 0.0;
    double sinkMost = 0.0;
    int samplesWhileFull = 0;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (samplesWhileFull < 10 && std::chrono::steady_clock::now() < deadline) {
        for (const ServerSink::Queued& q : m_sink->queued()) {
            fullest = std::max(fullest, q.streamMs);
            if (fullest >= 0.8 * latencyMs) {
                sinkMost = std::max(sinkMost, q.sinkMs);
                ++samplesWhileFull;
            }
        }
    }
    output->stop();
    EXPECT_GE(fullest, 0.8 * latencyMs) << "of " << latencyMs << " ms";
    EXPECT_EQ(samplesWhileFull, 10);
    EXPECT_LE(sinkMost, 0.2 * latencyMs) << "of " << latencyMs << " ms";
}

TEST_F(PulseOutputTest, StartAndStopAreRepeatable) {
    auto output = makePulseOutput();
    std::atomic<int> calls{0};
    const RenderCallback count = [&calls](float* out, int frames) {
        std::fill(out, out + 2 * frames, 0.0f);
        ++calls;
    };
    std::string error;
    ASSERT_TRUE(output->start(count, &error)) << error;
    EXPECT_GT(output->latencyFrames(), 0);
    EXPECT_NE(output->description().find(m_sink->name().toStdString()), std::string::npos)
        << output->description();
    EXPECT_FALSE(output->start(count, &error)) << "a second start is refused";
    EXPECT_FALSE(error.empty());

    output->stop();
    const int afterStop = calls.load();
    EXPECT_GT(afterStop, 0);
    output->stop(); // harmless again
    ASSERT_TRUE(output->start(count, &error)) << error;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (calls.load() == afterStop && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_GT(calls.load(), afterStop) << "no callback after starting again";
    output->stop();
}

// A sound server of the test's own on a private socket, which the test can kill.
class PrivateServer {
public:
    PrivateServer() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_folder.path());
        environment.insert(QStringLiteral("PULSE_STATE_PATH"), m_folder.path());
        m_process.setProcessEnvironment(environment);
        m_process.start(
            QStringLiteral("pulseaudio"),
            {"-n", "--daemonize=no", "--use-pid-file=no", "--exit-idle-time=-1",
             "--load=module-null-sink",
             "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socketPath()});
    }
    ~PrivateServer() { kill(); }
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    QString address() const { return "unix:" + socketPath(); }
    // Whether it answers within 10 s.
    bool answers() {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (m_process.state() == QProcess::NotRunning)
                return false;
            QProcess info;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("PULSE_SERVER"), address());
            info.setProcessEnvironment(environment);
            info.start(QStringLiteral("pactl"), {QStringLiteral("info")});
            if (info.waitForFinished(5000) && info.exitStatus() == QProcess::NormalExit &&
                info.exitCode() == 0)
                return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
    void kill() {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

private:
    QString socketPath() const { return m_folder.filePath(QStringLiteral("native")); }

    QTemporaryDir m_folder;
    QProcess m_process;
};

// A server killed while playing: the engine notices at its next check, pauses the stream where
// it was, says why as it says when an output cannot start, and closes and frees without a hang.
TEST(PulseOutputServerTest, AServerKilledWhilePlayingIsReportedAndPlaybackPauses) {
    PrivateServer server;
    if (!server.answers()) {
        if (soundServerRequired())
            FAIL() << "a private sound server does not start";
        GTEST_SKIP() << "a private sound server does not start";
    }
    const ScopedVariable address("PULSE_SERVER", server.address().toUtf8().constData());
    AudioEngine engine;
    std::vector<std::pair<DiagnosticLevel, std::string>> told;
    engine.setDiagnosticSink([&told](DiagnosticLevel level, const std::string& text) {
        told.emplace_back(level, text);
    });
    ASSERT_TRUE(engine.init(makeFallbackOutput(makePulseOutput, nullptr)));
    const StreamHandle s =
        engine.createStream(std::make_unique<MemoryDecoder>(sine(30.0, kToneHz, 0.5)));
    ASSERT_TRUE(engine.play(s, false));
    const auto playing = std::chrono::steady_clock::now() + 5s;
    while (engine.positionFrames(s) == 0 && std::chrono::steady_clock::now() < playing)
        std::this_thread::sleep_for(10ms);
    ASSERT_GT(engine.positionFrames(s), 0) << "nothing played";
    EXPECT_TRUE(engine.checkOutput());

    server.kill();
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    bool lost = false;
    while (!lost && std::chrono::steady_clock::now() < deadline) {
        lost = !engine.checkOutput();
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(lost) << "the engine did not notice the server going away";
    EXPECT_EQ(engine.state(s), PlaybackState::Paused);
    EXPECT_FALSE(engine.isOutputOpen());
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back().first, DiagnosticLevel::Warning);
    EXPECT_NE(told.back().second.find("the sound output stopped: the sound server went away"),
              std::string::npos)
        << told.back().second;
    EXPECT_TRUE(engine.checkOutput()) << "told once";

    // No server now: play is refused and says why; the stream stays where it was.
    const std::int64_t where = engine.positionFrames(s);
    EXPECT_FALSE(engine.play(s, false));
    EXPECT_EQ(engine.lastError(), ErrorCode::Device);
    EXPECT_EQ(engine.positionFrames(s), where);
    engine.free();
}

// An output that starts or refuses as told, counting how often it is made.
struct FakeOutput : AudioOutput {
    FakeOutput(bool starts, std::string name) : m_starts(starts), m_name(std::move(name)) {}
    bool start(RenderCallback, std::string* error) override {
        if (!m_starts)
            *error = m_name + " refused";
        return m_starts;
    }
    void stop() override {}
    std::int64_t latencyFrames() const override { return 7; }
    std::string description() const override { return m_name; }
    bool m_starts;
    std::string m_name;
};

TEST(FallbackOutputTest, TheFirstOutputThatStartsIsUsed) {
    struct Case {
        const char* what;
        int first;  // -1: no first factory, 0: refuses, 1: starts
        int second; // likewise
        bool starts;
        const char* description; // or the error when it does not start
    };
    const Case cases[] = {
        {"both start", 1, 1, true, "first"},
        {"the first refuses", 0, 1, true, "second (in place of first refused)"},
        {"no first", -1, 1, true, "second"},
        {"the second alone refuses", -1, 0, false, "second refused"},
        {"both refuse", 0, 0, false, "first refused; second refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int made = 0;
        const auto factory = [&made](int how, const char* name) -> OutputFactory {
            if (how < 0)
                return nullptr;
            return [&made, how, name] {
                ++made;
                return std::make_unique<FakeOutput>(how == 1, name);
            };
        };
        auto output = makeFallbackOutput(factory(c.first, "first"), factory(c.second, "second"));
        std::string error;
        const int tries = 2; // each output is made once and kept for the next start
        for (int i = 0; i < tries; ++i) {
            ASSERT_EQ(output->start([](float*, int) {}, &error), c.starts);
            EXPECT_EQ(c.starts ? output->description() : error, c.description);
            if (c.starts) {
                EXPECT_EQ(output->latencyFrames(), 7);
            }
            output->stop();
        }
        EXPECT_EQ(made, (c.first >= 0 ? 1 : 0) + (c.first == 1 || c.second < 0 ? 0 : 1));
    }
}

TEST(FallbackOutputTest, WithoutAServerTheSoundServerOutputRefusesAndTheNextIsUsed) {
    const ScopedVariable nowhere("PULSE_SERVER", "unix:/nonexistent/brivano-no-server");
    std::string error;
    EXPECT_FALSE(makePulseOutput()->start([](float*, int) {}, &error));
    EXPECT_NE(error.find("cannot reach the sound server"), std::string::npos) << error;

    // The program's own choice falls back to the next output, here one that plays.
    auto chosen = makeFallbackOutput(makePulseOutput,
                                     [] { return std::make_unique<FakeOutput>(true, "device"); });
    ASSERT_TRUE(chosen->start([](float*, int) {}, &error)) << error;
    EXPECT_NE(chosen->description().find("in place of cannot reach the sound server"),
              std::string::npos)
        << chosen->description();
    chosen->stop();

    // Chosen alone, the sound server's output has nothing to fall back on.
    const ScopedVariable choice(kOutputChoiceVariable, "pulse");
    error.clear();
    EXPECT_FALSE(makeSystemOutput()->start([](float*, int) {}, &error));
    EXPECT_NE(error.find("cannot reach the sound server"), std::string::npos) << error;
    EXPECT_EQ(error.find(';'), std::string::npos) << "nothing else was tried: " << error;
}

} // namespace
} // namespace brivano::test
