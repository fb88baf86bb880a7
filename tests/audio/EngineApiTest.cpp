// The engine's calls: handles, errors, initialisation, transport states and positions.
#include "EngineTestSupport.h"

#include "audio/AudioEngine.h"
#include "audio/MemoryDecoder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brivano::test {
namespace {

using namespace brivano::audio;

// Every call that takes a stream or effect handle, made on `h` (and effect `fx`); returns
// whether the engine accepted it.
struct HandleCall {
    // Used in failure messages to tell which call misbehaved.
    const char* name;
    std::function<bool(AudioEngine&, StreamHandle, FxHandle)> call;
};

// Built once. Calls that return numbers count as accepted when the result is at least 0, and
// addEqualizer when it returns a non-zero handle. setEqBand and getEqBand use only the effect
// handle.
const std::vector<HandleCall>& handleCalls() {
    static const std::vector<HandleCall> calls = {
        {"lengthFrames",
         [](AudioEngine& e, StreamHandle h, FxHandle) { return e.lengthFrames(h) >= 0; }},
        {"lengthIsExact",
         [](AudioEngine& e, StreamHandle h, FxHandle) { return e.lengthIsExact(h); }},
        {"waitForExactLength",
         [](AudioEngine& e, StreamHandle h, FxHandle) { return e.waitForExactLength(h) >= 0; }},
        {"positionFrames",
         [](AudioEngine& e, StreamHandle h, FxHandle) { return e.positionFrames(h) >= 0; }},
        {"framesToSeconds",
         [](AudioEngine& e, StreamHandle h, FxHandle) { return e.framesToSeconds(h, 44100) >= 0; }},
        {"secondsToFrames",
         [](AudioEngine& e, StreamHandle h, FxHandle) { return e.secondsToFrames(h, 1.0) >= 0; }},
        {"setPosition",
         [](AudioEngine& e, StreamHandle h, FxHandle) { return e.setPosition(h, 100); }},
        {"setLoopRegion",
         [](AudioEngine& e, StreamHandle h, FxHandle) {
             return e.setLoopRegion(h, LoopRegion{0, 100, true, true});
         }},
        {"play", [](AudioEngine& e, StreamHandle h, FxHandle) { return e.play(h, false); }},
        {"pause", [](AudioEngine& e, StreamHandle h, FxHandle) { return e.pause(h); }},
        {"stop", [](AudioEngine& e, StreamHandle h, FxHandle) { return e.stop(h); }},
        {"setVolume",
         [](AudioEngine& e, StreamHandle h, FxHandle) { return e.setVolume(h, 0.5f); }},
        {"setPan", [](AudioEngine& e, StreamHandle h, FxHandle) { return e.setPan(h, 0.5f); }},
        {"setTempo", [](AudioEngine& e, StreamHandle h, FxHandle) { return e.setTempo(h, 10.0f); }},
        {"setPitch", [](AudioEngine& e, StreamHandle h, FxHandle) { return e.setPitch(h, 1.0f); }},
        {"setTempoOptions", [](AudioEngine& e, StreamHandle h,
                               FxHandle) { return e.setTempoOptions(h, TempoOptions{}); }},
        {"addEqualizer",
         [](AudioEngine& e, StreamHandle h, FxHandle) { return e.addEqualizer(h) != 0; }},
        {"removeFx", [](AudioEngine& e, StreamHandle h, FxHandle fx) { return e.removeFx(h, fx); }},
        {"setEqBand",
         [](AudioEngine& e, StreamHandle, FxHandle fx) {
             PeakEqBand band;
             band.fGain = 6.0f;
             return e.setEqBand(fx, band);
         }},
        {"getEqBand",
         [](AudioEngine& e, StreamHandle, FxHandle fx) {
             PeakEqBand band;
             return e.getEqBand(fx, band);
         }},
        {"getFft",
         [](AudioEngine& e, StreamHandle h, FxHandle) {
             std::array<float, kFftBins> m{};
             return e.getFft(h, m);
         }},
        {"framesOutput",
         [](AudioEngine& e, StreamHandle h, FxHandle) { return e.framesOutput(h) >= 0; }},
        {"freeStream", [](AudioEngine& e, StreamHandle h, FxHandle) { return e.freeStream(h); }},
    };
    return calls;
}

// A live stream, playing with an equaliser on, whose settings a rejected call must not touch.
struct Bystander {
    StreamHandle stream = 0;
    FxHandle fx = 0;
};

// The position stays at 1000 as long as nothing pulls audio, so any change seen later must come
// from the call under test.
Bystander makeBystander(EngineHarness& h) {
    Bystander b;
    b.stream = h.load(sine(2.0, 440.0));
    b.fx = h.engine.addEqualizer(b.stream);
    PeakEqBand band;
    band.lBand = 2;
    band.fCenter = 250.0f;
    band.fGain = 3.0f;
    h.engine.setEqBand(b.fx, band);
    h.engine.setPosition(b.stream, 1000);
    h.engine.play(b.stream, false);
    return b;
}

// Band 2 is read back and must still hold the +3 dB gain set in makeBystander.
void expectBystanderUntouched(EngineHarness& h, const Bystander& b, const char* call) {
    EXPECT_EQ(h.engine.state(b.stream), PlaybackState::Playing) << call;
    EXPECT_EQ(h.engine.positionFrames(b.stream), 1000) << call;
    PeakEqBand band;
    band.lBand = 2;
    ASSERT_TRUE(h.engine.getEqBand(b.fx, band)) << call;
    EXPECT_EQ(band.fGain, 3.0f) << call;
}

// Handle 0 is never a stream. Every call must fail with ErrorCode::Handle, yet state(0) still
// answers Stopped rather than failing.
TEST(EngineHandles, CallsOnHandleZeroAreRejectedAndChangeNothing) {
    EngineHarness h;
    const Bystander b = makeBystander(h);
    for (const HandleCall& c : handleCalls()) {
        EXPECT_FALSE(c.call(h.engine, 0, 0)) << c.name;
        EXPECT_EQ(h.engine.lastError(), ErrorCode::Handle) << c.name;
        expectBystanderUntouched(h, b, c.name);
    }
    EXPECT_EQ(h.engine.state(0), PlaybackState::Stopped);
}

// The effect handle is checked to be non-zero first, so the calls below use a handle that was once
// valid rather than one that never existed.
TEST(EngineHandles, CallsOnAFreedStreamAndItsEffectAreRejected) {
    EngineHarness h;
    const Bystander b = makeBystander(h);
    const StreamHandle gone = h.load(sine(1.0, 440.0));
    const FxHandle goneFx = h.engine.addEqualizer(gone);
    ASSERT_NE(goneFx, 0u);
    ASSERT_TRUE(h.engine.freeStream(gone));
    for (const HandleCall& c : handleCalls()) {
        EXPECT_FALSE(c.call(h.engine, gone, goneFx)) << c.name;
        EXPECT_EQ(h.engine.lastError(), ErrorCode::Handle) << c.name;
        expectBystanderUntouched(h, b, c.name);
    }
    // Handles are never reused, so a stale handle cannot reach a newer stream.
    const StreamHandle next = h.load(sine(1.0, 440.0));
    EXPECT_NE(next, gone);
    EXPECT_NE(next, b.stream);
}

// An effect belongs to the stream it was added to. Removing it through another stream fails, a
// second removal fails, and its handle is dead after removal.
TEST(EngineHandles, AnEffectHandleOnlyWorksWithItsOwnStream) {
    EngineHarness h;
    const StreamHandle a = h.load(sine(1.0, 440.0));
    const StreamHandle other = h.load(sine(1.0, 440.0));
    const FxHandle fx = h.engine.addEqualizer(a);
    EXPECT_FALSE(h.engine.removeFx(other, fx));
    EXPECT_EQ(h.engine.lastError(), ErrorCode::Handle);
    ASSERT_TRUE(h.engine.removeFx(a, fx));
    EXPECT_FALSE(h.engine.removeFx(a, fx)) << "removed twice";
    EXPECT_FALSE(h.engine.setEqBand(fx, PeakEqBand{}));
    EXPECT_NE(h.engine.addEqualizer(a), 0u) << "a new equaliser after the old one went";
}

TEST(EngineInit, TheLibrariesLoadedAreTheOnesBuiltAgainst) {
    // On the machine that built it the check passes and names no library; a mismatch would name
    // the failing one for the start-up box.
    std::string library = "unset";
    // On success the library name is cleared, and a null pointer is accepted in place of the
    // string.
    EXPECT_TRUE(AudioEngine::checkLibraryVersions(&library)) << library;
    EXPECT_TRUE(library.empty());
    EXPECT_TRUE(AudioEngine::checkLibraryVersions(nullptr));
}

// Before init, creating streams from a decoder or a path and playing all fail with
// ErrorCode::Init.
TEST(EngineInit, CallsBeforeInitAreRejected) {
    AudioEngine engine;
    EXPECT_FALSE(engine.isInitialised());
    EXPECT_EQ(engine.createStream(std::make_unique<MemoryDecoder>(sine(0.1, 440.0))), 0u);
    EXPECT_EQ(engine.lastError(), ErrorCode::Init);
    EXPECT_EQ(engine.createStream("/nonexistent.mp3"), 0u);
    EXPECT_EQ(engine.lastError(), ErrorCode::Init);
    EXPECT_FALSE(engine.play(1, false));
    EXPECT_EQ(engine.lastError(), ErrorCode::Init);
    engine.free(); // harmless when not initialised
}

// An output whose start always fails with a message, so init must report ErrorCode::Device.
class FailingOutput : public AudioOutput {
public:
    bool start(RenderCallback, std::string* error) override {
        *error = "no device";
        return false;
    }
    void stop() override {}
    std::int64_t latencyFrames() const override { return 0; }
};

TEST(EngineInit, InitFailsWithoutAUsableDeviceAndTwiceIsRejected) {
    AudioEngine engine;
    EXPECT_FALSE(engine.init(nullptr));
    EXPECT_EQ(engine.lastError(), ErrorCode::Device);
    EXPECT_FALSE(engine.init(std::make_unique<FailingOutput>()));
    EXPECT_EQ(engine.lastError(), ErrorCode::Device);
    EXPECT_FALSE(engine.isInitialised());

    ASSERT_TRUE(engine.init(std::make_unique<NullOutput>()));
    EXPECT_FALSE(engine.init(std::make_unique<NullOutput>()));
    EXPECT_EQ(engine.lastError(), ErrorCode::AlreadyInit);
    EXPECT_TRUE(engine.isInitialised());

    // free() releases every stream; the engine can start again afterwards.
    const StreamHandle s = engine.createStream(std::make_unique<MemoryDecoder>(sine(0.1, 440.0)));
    ASSERT_NE(s, 0u);
    engine.free();
    EXPECT_FALSE(engine.isInitialised());
    // Handles from before free() stay invalid, even after a new init.
    EXPECT_EQ(engine.lengthFrames(s), -1);
    EXPECT_TRUE(engine.init(std::make_unique<NullOutput>()));
    EXPECT_EQ(engine.lengthFrames(s), -1);
}

// A missing path, a folder and a FIFO all report FileOpen; a text file reports FileFormat; a null
// decoder reports Parameter.
TEST(EngineInit, UnreadableFilesAreReportedByKind) {
    EngineHarness h;
    EXPECT_EQ(h.engine.createStream("/nonexistent/file.mp3"), 0u);
    EXPECT_EQ(h.engine.lastError(), ErrorCode::FileOpen);

    // Not files to read: a folder, and a FIFO without a writer, which must not block the caller.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("brivano-engine-api-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "folder.mp3");
    const std::string fifo = (folder / "fifo.mp3").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {(folder / "folder.mp3").string(), fifo}) {
        SCOPED_TRACE(path);
        // Runs on its own thread so a blocking open is caught by the timeout. The error is read
        // right after the call on that same thread.
        auto opening = std::async(std::launch::async, [&] {
            return std::pair{h.engine.createStream(path), h.engine.lastError()};
        });
        if (opening.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "createStream blocks";
            // A non-blocking write open of a FIFO succeeds only when a reader has it open, as the
            // blocked call would; that open releases the reader.
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK); // lets it go
            opening.wait();
            if (writer >= 0)
                ::close(writer);
        }
        const auto [stream, error] = opening.get();
        EXPECT_EQ(stream, 0u);
        EXPECT_EQ(error, ErrorCode::FileOpen);
    }
    std::filesystem::remove_all(folder);
    // A readable file that holds no audio is a format error.
    const std::string text = (std::filesystem::temp_directory_path() /
                              ("brivano-engine-api-" + std::to_string(::getpid()) + ".mp3"))
                                 .string();
    std::ofstream(text) << "not audio\n";
    EXPECT_EQ(h.engine.createStream(text), 0u);
    EXPECT_EQ(h.engine.lastError(), ErrorCode::FileFormat);
    std::filesystem::remove(text);
    EXPECT_EQ(h.engine.createStream(std::unique_ptr<Decoder>{}), 0u);
    EXPECT_EQ(h.engine.lastError(), ErrorCode::Parameter);
}

// Each out-of-range value is refused with an error and leaves the old setting in place.
TEST(EngineValues, OutOfRangeValuesAreRejectedAndKeepTheOldSetting) {
    EngineHarness h;
    const StreamHandle s = h.load(sine(1.0, 440.0));
    struct Case {
        const char* name;
        std::function<bool()> call;
    };
    const std::vector<Case> cases = {
        {"volume above 1", [&] { return h.engine.setVolume(s, 1.5f); }},
        {"volume below 0", [&] { return h.engine.setVolume(s, -0.1f); }},
        {"pan beyond 1", [&] { return h.engine.setPan(s, 1.01f); }},
        {"tempo below -95", [&] { return h.engine.setTempo(s, -96.0f); }},
        {"pitch beyond 60", [&] { return h.engine.setPitch(s, 61.0f); }},
        {"anti-alias length 30",
         [&] {
             TempoOptions o;
             o.antiAliasLength = 30;
             return h.engine.setTempoOptions(s, o);
         }},
        {"position past the end", [&] { return h.engine.setPosition(s, 44101); }},
        {"negative position", [&] { return h.engine.setPosition(s, -1); }},
    };
    ASSERT_TRUE(h.engine.setVolume(s, 0.5f));
    for (const Case& c : cases) {
        EXPECT_FALSE(c.call()) << c.name;
        EXPECT_NE(h.engine.lastError(), ErrorCode::Ok) << c.name;
    }
    EXPECT_EQ(h.engine.positionFrames(s), 0);
    // The volume set before the rejected calls still applies: 0.5 of the input.
    h.engine.play(s, false);
    // 4410 frames is the whole 0.1 s of `in`. Exactly half of each sample also shows that none of
    // the refused pan, tempo or pitch values took effect.
    const Samples out = h.pull(4410);
    const Samples in = sine(0.1, 440.0);
    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_FLOAT_EQ(out[i], 0.5f * in[i]) << i;
}

TEST(EngineConversions, FramesAndSecondsConvertExactly) {
    EngineHarness h;
    const StreamHandle s = h.load(sine(1.0, 440.0));
    // The largest value is five hours plus 7 frames (793800007 frames); it must survive the round
    // trip through seconds unchanged.
    for (std::int64_t frames : {std::int64_t{0}, std::int64_t{1}, std::int64_t{44100},
                                std::int64_t{123457}, std::int64_t{44100} * 3600 * 5 + 7}) {
        const double seconds = h.engine.framesToSeconds(s, frames);
        EXPECT_DOUBLE_EQ(seconds, static_cast<double>(frames) / 44100.0);
        EXPECT_EQ(h.engine.secondsToFrames(s, seconds), frames);
    }
    EXPECT_EQ(h.engine.secondsToFrames(s, 2.5), 110250);
    EXPECT_EQ(h.engine.lengthFrames(s), 44100);
}

// Pausing while stopped is refused. Pause holds the position and outputs silence. Stop keeps the
// position. Only play with restart returns to frame 0.
TEST(EngineTransport, StatesFollowPlayPauseStopAndRestart) {
    EngineHarness h;
    const StreamHandle s = h.load(noise(2.0));
    EXPECT_EQ(h.engine.state(s), PlaybackState::Stopped);
    EXPECT_EQ(h.engine.positionFrames(s), 0);

    EXPECT_FALSE(h.engine.pause(s)) << "pause while stopped";
    EXPECT_EQ(h.engine.lastError(), ErrorCode::NotPlaying);

    ASSERT_TRUE(h.engine.play(s, false));
    EXPECT_EQ(h.engine.state(s), PlaybackState::Playing);
    h.pull(10000);
    EXPECT_EQ(h.engine.positionFrames(s), 10000);

    ASSERT_TRUE(h.engine.pause(s));
    EXPECT_EQ(h.engine.state(s), PlaybackState::Paused);
    const Samples silent = h.pull(5000);
    EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](float v) { return v == 0.0f; }));
    EXPECT_EQ(h.engine.positionFrames(s), 10000) << "paused streams do not move";

    // Resuming continues with the very next frame.
    ASSERT_TRUE(h.engine.play(s, false));
    const Samples next = h.pull(100);
    const Samples source = noise(2.0);
    for (std::size_t i = 0; i < next.size(); ++i)
        ASSERT_EQ(next[i], source[20000 + i]) << i;

    ASSERT_TRUE(h.engine.stop(s));
    EXPECT_EQ(h.engine.state(s), PlaybackState::Stopped);
    EXPECT_EQ(h.engine.positionFrames(s), 10100) << "stop keeps the position";
    ASSERT_TRUE(h.engine.play(s, false));
    EXPECT_EQ(h.engine.positionFrames(s), 10100);

    ASSERT_TRUE(h.engine.play(s, true));
    EXPECT_EQ(h.engine.positionFrames(s), 0) << "restart goes back to the beginning";
    const Samples first = h.pull(100);
    for (std::size_t i = 0; i < first.size(); ++i)
        ASSERT_EQ(first[i], source[i]) << i;
}

TEST(EngineTransport, TheStreamStopsByItselfAtTheEnd) {
    EngineHarness h;
    // Half a second is 22050 frames. The expected output is 22050/(1+tempo/100): 31500 frames at
    // -30 and 15750 at +40, within 60 frames.
    for (float tempo : {0.0f, -30.0f, 40.0f}) {
        const StreamHandle s = h.load(sine(0.5, 440.0));
        h.engine.setTempo(s, tempo);
        h.engine.play(s, false);
        const Samples played = h.pullToEnd(s);
        EXPECT_EQ(h.engine.state(s), PlaybackState::Stopped) << tempo;
        EXPECT_EQ(h.engine.positionFrames(s), h.engine.lengthFrames(s)) << tempo;
        // The silence after the end is not counted as the stream's output.
        EXPECT_NEAR(static_cast<double>(played.size() / 2), 22050.0 / (1.0 + tempo / 100.0), 60.0)
            << tempo;
        // Played again without restart it starts from the beginning, since nothing is left.
        h.engine.play(s, false);
        EXPECT_EQ(h.engine.positionFrames(s), 0) << tempo;
        EXPECT_EQ(h.engine.state(s), PlaybackState::Playing) << tempo;
        h.engine.freeStream(s);
    }
}

// Targets rise by 17011 (22011, 39022, 56033), all well inside the 132300 frames of three seconds.
// After each seek, playing must output the source from exactly that frame.
TEST(EngineTransport, PositionReadsBackAsSetInEveryState) {
    EngineHarness h;
    const StreamHandle s = h.load(noise(3.0));
    const Samples source = noise(3.0);
    struct Case {
        const char* name;
        std::function<void()> prepare;
        PlaybackState state;
    };
    const std::vector<Case> cases = {
        {"stopped", [&] { h.engine.stop(s); }, PlaybackState::Stopped},
        {"playing",
         [&] {
             h.engine.play(s, false);
             h.pull(3000);
         },
         PlaybackState::Playing},
        {"paused",
         [&] {
             h.engine.play(s, false);
             h.pull(3000);
             h.engine.pause(s);
         },
         PlaybackState::Paused},
    };
    std::int64_t target = 5000;
    for (const Case& c : cases) {
        c.prepare();
        target += 17011;
        ASSERT_TRUE(h.engine.setPosition(s, target)) << c.name;
        EXPECT_EQ(h.engine.positionFrames(s), target) << c.name;
        EXPECT_EQ(h.engine.state(s), c.state) << c.name << ": a seek keeps the state";
        h.engine.play(s, false);
        const Samples out = h.pull(256);
        for (std::size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(out[i], source[static_cast<std::size_t>(target) * 2 + i])
                << c.name << " " << i;
    }
}

// Four threads each run 20 engines, one after another. Each engine counts only if bin 40 of its
// spectrum reads 0.5 within 0.01, and all 80 must count.
TEST(EngineStreams, EnginesStartAndStopOnSeveralThreadsAtOnce) {
    // The render tool runs one engine per core; whatever the engines share (the FFT planner)
    // must stand that.
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&good] {
            for (int i = 0; i < 20; ++i) {
                EngineHarness h;
                const StreamHandle s = h.load(sine(0.1, 40.0 * kSampleRate / 1024.0, 1.0));
                h.engine.play(s, false);
                h.pull(2048);
                std::array<float, kFftBins> m{};
                if (h.engine.getFft(s, m) && std::fabs(m[40] - 0.5f) < 0.01f)
                    ++good;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(good.load(), 80);
}

// Stream b uses the same sine with its right side inverted by the last argument.
TEST(EngineStreams, TwoStreamsMixAndFreeingOneLeavesTheOther) {
    EngineHarness h;
    const StreamHandle a = h.load(sine(1.0, 440.0, 0.25));
    const StreamHandle b = h.load(sine(1.0, 440.0, 0.25, -1.0f));
    h.engine.play(a, false);
    h.engine.play(b, false);
    const Samples both = h.pull(1000);
    const Samples one = sine(1.0, 440.0, 0.25);
    // Left: +s + s, right: +s - s.
    for (std::size_t i = 0; i < 1000; ++i) {
        ASSERT_FLOAT_EQ(both[2 * i], 2.0f * one[2 * i]) << i;
        ASSERT_NEAR(both[2 * i + 1], 0.0f, 1e-7) << i;
    }
    ASSERT_TRUE(h.engine.freeStream(b));
    const Samples alone = h.pull(1000);
    // After b is freed, the output is a alone: frames 1000 to 1999 of the sine, continuing where
    // the mix stopped.
    for (std::size_t i = 0; i < 2000; ++i)
        ASSERT_FLOAT_EQ(alone[i], one[2000 + i]) << i;
}

} // namespace
} // namespace brivano::test
