// The output's life after init (closed while idle, opened again by play), the transport
// observer and the diagnostics the engine tells.
#include "EngineTestSupport.h"
#include "audio/AudioOutput.h"
#include "audio/MemoryDecoder.h"
#include "audio/fixtures/Fixtures.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace brivano::audio;
using namespace brivano::test;

namespace {

// A null output that counts its starts and stops and can be told to refuse the next start, as a
// device that disappeared while the output was closed.
class CountingOutput : public NullOutput {
public:
    // When refuseStart is set, the reason goes into error if one is given and false is returned
    // without counting a start. Otherwise the start is counted and handed to NullOutput.
    bool start(RenderCallback callback, std::string* error) override {
        if (refuseStart) {
            if (error)
                *error = "device gone";
            return false;
        }
        ++starts;
        return NullOutput::start(std::move(callback), error);
    }
    // Counts every call, so a second stop of an already closed output would show as 2.
    void stop() override {
        ++stops;
        NullOutput::stop();
    }
    // The engine names this in its first Info diagnostic, which the last test checks.
    std::string description() const override { return "counting output"; }

    int starts = 0;
    int stops = 0;
    bool refuseStart = false;
};

struct Told {
    DiagnosticLevel level;
    std::string text;
};

// The sink is set before init so that init's own message is recorded. m_output does not own the
// output; it stays valid while m_engine holds it.
class EngineLifecycleTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto output = std::make_unique<CountingOutput>();
        // The raw pointer must be taken before ownership moves into the engine.
        m_output = output.get();
        m_engine.setDiagnosticSink([this](DiagnosticLevel level, const std::string& text) {
            m_told.push_back({level, text});
        });
        ASSERT_TRUE(m_engine.init(std::move(output)));
    }

    AudioEngine m_engine;
    CountingOutput* m_output = nullptr;
    std::vector<Told> m_told;
};

// init starts the output once. closeIdleOutput refuses while a stream plays and succeeds once it
// is paused; closing again stops nothing. play starts the output again, and the position continues
// from the paused frame.
TEST_F(EngineLifecycleTest, TheOutputClosesOnlyWhileNothingPlaysAndPlayOpensItAgain) {
    ASSERT_EQ(m_output->starts, 1);
    const StreamHandle s = m_engine.createStream(std::make_unique<MemoryDecoder>(sine(2.0, 440.0)));
    ASSERT_TRUE(m_engine.play(s, false));
    ASSERT_TRUE(m_output->advance(4410));
    EXPECT_FALSE(m_engine.closeIdleOutput()) << "a playing stream keeps the output";
    EXPECT_TRUE(m_engine.isOutputOpen());

    ASSERT_TRUE(m_engine.pause(s));
    // Kept so the position after reopening can be compared with it.
    const std::int64_t paused = m_engine.positionFrames(s);
    EXPECT_TRUE(m_engine.closeIdleOutput());
    EXPECT_FALSE(m_engine.isOutputOpen());
    EXPECT_EQ(m_output->stops, 1);
    EXPECT_FALSE(m_output->advance(512)) << "the callback is gone while closed";
    EXPECT_TRUE(m_engine.closeIdleOutput()) << "closing again changes nothing";
    EXPECT_EQ(m_output->stops, 1);

    // Play resumes where the pause left it, on an output started again.
    ASSERT_TRUE(m_engine.play(s, false));
    EXPECT_TRUE(m_engine.isOutputOpen());
    EXPECT_EQ(m_output->starts, 2);
    EXPECT_EQ(m_engine.positionFrames(s), paused);
    ASSERT_TRUE(m_output->advance(4410));
    EXPECT_EQ(m_engine.positionFrames(s), paused + 4410);
}

// With the output closed and its restart refused, play fails with ErrorCode::Device. The stream
// stays Stopped, and the warning carries start's reason after a fixed prefix. Clearing the flag
// lets the same play succeed.
TEST_F(EngineLifecycleTest, ADeviceGoneWhileClosedFailsThePlayAndLeavesTheStreamAsItWas) {
    const StreamHandle s = m_engine.createStream(std::make_unique<MemoryDecoder>(sine(1.0, 440.0)));
    ASSERT_TRUE(m_engine.closeIdleOutput());
    m_output->refuseStart = true;
    EXPECT_FALSE(m_engine.play(s, false));
    EXPECT_EQ(m_engine.lastError(), ErrorCode::Device);
    EXPECT_EQ(m_engine.state(s), PlaybackState::Stopped);
    ASSERT_FALSE(m_told.empty());
    EXPECT_EQ(m_told.back().level, DiagnosticLevel::Warning);
    EXPECT_EQ(m_told.back().text, "cannot start the sound output: device gone");

    m_output->refuseStart = false;
    EXPECT_TRUE(m_engine.play(s, false));
    EXPECT_EQ(m_engine.state(s), PlaybackState::Playing);
}

// The count reaches 5: createStream, play, pause, stop and freeStream. The rejected pause,
// setPosition and play on a freed handle add nothing, and once the observer is removed a new
// createStream is not heard.
TEST_F(EngineLifecycleTest, TheObserverHearsEverySuccessfulTransportCall) {
    int calls = 0;
    const int id = m_engine.addTransportObserver([&] { ++calls; });
    const StreamHandle s = m_engine.createStream(std::make_unique<MemoryDecoder>(sine(1.0, 440.0)));
    EXPECT_EQ(calls, 1);
    m_engine.play(s, false);
    m_engine.pause(s);
    EXPECT_FALSE(m_engine.pause(s)) << "not playing: rejected";
    m_engine.stop(s);
    m_engine.setPosition(s, 100); // no transport change
    m_engine.freeStream(s);
    EXPECT_FALSE(m_engine.play(s, false));
    EXPECT_EQ(calls, 5);
    m_engine.removeTransportObserver(id);
    m_engine.createStream(std::make_unique<MemoryDecoder>(sine(1.0, 440.0)));
    EXPECT_EQ(calls, 5);
}

// Init's message is the first diagnostic told. A text file named .mp3 fails with exactly one
// Warning, and a generated wav gives exactly one Info that names its codec, container, rate and
// channels.
TEST_F(EngineLifecycleTest, TheDeviceAndEachFilesDecoderAndFailuresAreTold) {
    ASSERT_FALSE(m_told.empty());
    EXPECT_EQ(m_told.front().level, DiagnosticLevel::Info);
    EXPECT_EQ(m_told.front().text, "sound output: counting output");

    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("brivano-lifecycle-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string text = (folder / "notes.mp3").string();
    std::ofstream(text) << "not audio\n";
    ToneSpec spec;
    spec.seconds = 0.2;
    const std::string wav = makeToneFile(folder.string(), "tone", spec);
    ASSERT_FALSE(wav.empty());

    m_told.clear();
    EXPECT_EQ(m_engine.createStream(text), 0u);
    ASSERT_EQ(m_told.size(), 1u);
    EXPECT_EQ(m_told[0].level, DiagnosticLevel::Warning);
    // rfind(prefix, 0) == 0 holds only when the text begins with the prefix.
    EXPECT_EQ(m_told[0].text.rfind("cannot play \"" + text + "\": ", 0), 0u) << m_told[0].text;
    EXPECT_GT(m_told[0].text.size(), ("cannot play \"" + text + "\": ").size()) << "with a reason";

    m_told.clear();
    EXPECT_NE(m_engine.createStream(wav), 0u);
    ASSERT_EQ(m_told.size(), 1u);
    EXPECT_EQ(m_told[0].level, DiagnosticLevel::Info);
    EXPECT_EQ(m_told[0].text, "decoding \"" + wav + "\": pcm_s16le in wav, 44100 Hz, 2 channels");
    std::filesystem::remove_all(folder);
}

} // namespace
