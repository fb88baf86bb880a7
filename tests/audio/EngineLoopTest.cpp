// The loop region: each pass continues the last one sample-exact across the seam, the position
// follows the source heard round the loop, repeat off stops at the end frame, changes while
// playing take over at once or at the seam, and bad regions are refused.
#include "EngineTestSupport.h"

#include "audio/LoopSource.h"
#include "audio/MemoryDecoder.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <numbers>
#include <string>
#include <thread>

namespace brivano::test {
namespace {

using namespace brivano::audio;

constexpr int kFade = LoopSource::kSeamFadeFrames;

LoopRegion region(std::int64_t start, std::int64_t end, bool repeat = true) {
    return LoopRegion{start, end, true, repeat};
}

// Output frame by frame against the passage played over and over: bit-exact but for the
// crossfade at the start of every pass after the first (`seamFirst`: of the first too), which
// must follow the equal-power fade.
void expectPasses(const Samples& out, const Samples& source, std::int64_t start, std::int64_t end,
                  const std::string& label, bool seamFirst = false) {
    const std::int64_t passage = end - start;
    const auto frames = static_cast<std::int64_t>(out.size() / 2);
    for (std::int64_t o = 0; o < frames; ++o) {
        const std::int64_t pass = o / passage;
        const std::int64_t i = o % passage;
        for (int ch = 0; ch < 2; ++ch) {
            const float got = out[static_cast<std::size_t>(o * 2 + ch)];
            if ((pass > 0 || seamFirst) && i < kFade) {
                ASSERT_NEAR(got, loopSeamSample(source, start, end, i, ch), 1e-6)
                    << label << ": pass " << pass << ", fade frame " << i;
            } else {
                ASSERT_EQ(got, source[static_cast<std::size_t>((start + i) * 2 + ch)])
                    << label << ": pass " << pass << ", frame " << i;
            }
        }
    }
}

TEST(EngineLoop, EachPassContinuesTheLastSampleExactAcrossTheSeam) {
    const Samples source = noise(4.0, 7);
    // Passage bounds off any block size, and output pulled in odd blocks, so that seams fall
    // inside the engine's blocks.
    constexpr std::int64_t kStart = kSampleRate + 123;
    constexpr std::int64_t kEnd = 2 * kSampleRate + 4567;
    EngineHarness h;
    const StreamHandle s = h.load(source);
    ASSERT_TRUE(h.engine.setLoopRegion(s, region(kStart, kEnd)));
    ASSERT_TRUE(h.engine.setPosition(s, kStart));
    ASSERT_TRUE(h.engine.play(s, false));
    const Samples out = h.pull(3 * (kEnd - kStart) + 1000, 700);
    expectPasses(out, source, kStart, kEnd, "noise");
    EXPECT_EQ(h.engine.loopPassesHeard(s), 3u);
    EXPECT_EQ(h.engine.state(s), PlaybackState::Playing);

    // A region shorter than the crossfade, and one that ends at the end of the file (nothing
    // follows it: the start fades in from silence).
    for (const auto& [start, end] :
         {std::pair<std::int64_t, std::int64_t>{1000, 1100}, {3 * kSampleRate, 4 * kSampleRate}}) {
        ASSERT_TRUE(h.engine.setLoopRegion(s, region(start, end)));
        EXPECT_EQ(h.engine.loopPassesHeard(s), 0u) << "a new region counts from nought";
        ASSERT_TRUE(h.engine.setPosition(s, start));
        const std::string label = "region " + std::to_string(start) + ".." + std::to_string(end);
        const Samples again = h.pull(4 * (end - start), 333);
        if (end - start >= kFade)
            expectPasses(again, source, start, end, label);
        EXPECT_EQ(h.engine.loopPassesHeard(s), 3u) << label;
        EXPECT_GT(rms(channel(again, 0)), 0.1) << label;
    }
}

TEST(EngineLoop, TheSeamDoesNotClick) {
    // A tone whose period does not divide the passage: cut hard, the waveform would step.
    const Samples source = sine(3.0, 441.7);
    EngineHarness h;
    const StreamHandle s = h.load(source);
    constexpr std::int64_t kStart = 12345;
    constexpr std::int64_t kEnd = kSampleRate + 6789;
    ASSERT_TRUE(h.engine.setLoopRegion(s, region(kStart, kEnd)));
    ASSERT_TRUE(h.engine.setPosition(s, kStart));
    ASSERT_TRUE(h.engine.play(s, false));
    const auto left = channel(h.pull(2 * (kEnd - kStart), 512), 0);
    const auto seam = static_cast<std::size_t>(kEnd - kStart);
    EXPECT_LT(roughness(slice(left, seam - 2000, 4000), 441.7), 1.6);
}

// Frames of output and the position read after each block of them.
struct LoopRecording {
    static constexpr int kBlock = 64;
    Samples out;
    std::vector<std::int64_t> positions;

    void pull(EngineHarness& h, StreamHandle s, std::int64_t frames) {
        for (std::int64_t done = 0; done < frames; done += kBlock) {
            const Samples block = h.pull(kBlock, kBlock);
            out.insert(out.end(), block.begin(), block.end());
            positions.push_back(h.engine.positionFrames(s));
        }
    }
};

TEST(EngineLoop, ThePositionFollowsTheSourceHeardRoundTheLoop) {
    constexpr double kStart = 1.0;
    constexpr double kEnd = 2.5;
    constexpr std::int64_t kLatency = 4410; // 100 ms, as a real device may have
    for (const float tempo : {0.0f, -30.0f, 30.0f}) {
        for (const std::int64_t latency : {std::int64_t{0}, kLatency}) {
            const std::string label =
                "tempo " + std::to_string(tempo) + ", latency " + std::to_string(latency);
            EngineHarness h(latency);
            const StreamHandle s = h.load(sweep(4.0));
            h.engine.setTempo(s, tempo);
            ASSERT_TRUE(h.engine.setLoopRegion(
                s, region(std::llround(kStart * kSampleRate), std::llround(kEnd * kSampleRate))));
            ASSERT_TRUE(h.engine.setPosition(s, std::llround(kStart * kSampleRate)));
            ASSERT_TRUE(h.engine.play(s, false));
            const double ratio = 1.0 + tempo / 100.0;
            const double period = (kEnd - kStart) / ratio; // seconds of output per pass
            LoopRecording r;
            r.pull(h, s, std::llround(3.4 * period * kSampleRate));

            const auto left = channel(r.out, 0);
            int compared = 0;
            for (std::size_t b = 0; b < r.positions.size(); b += 23) {
                const std::size_t next = (b + 1) * LoopRecording::kBlock; // next output frame
                if (next < static_cast<std::size_t>(latency) + 4096)
                    continue;
                const double reported = static_cast<double>(r.positions[b]) / kSampleRate;
                ASSERT_GE(reported, kStart - 0.020) << label;
                ASSERT_LE(reported, kEnd + 0.020) << label;
                // A window of output that straddles a seam hears two places at once.
                if (reported < kStart + 0.06 || reported > kEnd - 0.06)
                    continue;
                const double expectedHz = kSweepStart + kSweepRate * reported;
                const double heardHz = peakFrequencyNear(
                    slice(left, next - static_cast<std::size_t>(latency) - 2048, 4096), expectedHz,
                    0.2);
                EXPECT_NEAR(reported, sweepTimeOf(heardHz), 0.020)
                    << label << " at output frame " << next;
                ++compared;
            }
            EXPECT_GT(compared, 40) << label;
            EXPECT_EQ(h.engine.loopPassesHeard(s), 3u) << label;
        }
    }
}

TEST(EngineLoop, TempoChangesAndTheNeutralHandOverWorkAcrossTheSeams) {
    // The tempo stage hands over between its direct and stretched paths by going back a little
    // in what it read: across a seam that must be the sound of the passage, not of the file.
    constexpr std::int64_t kStart = 30000;
    constexpr std::int64_t kEnd = 60000;
    EngineHarness h;
    const StreamHandle s = h.load(sine(3.0, 440.0));
    ASSERT_TRUE(h.engine.setLoopRegion(s, region(kStart, kEnd)));
    ASSERT_TRUE(h.engine.setPosition(s, kStart));
    ASSERT_TRUE(h.engine.play(s, false));
    Samples out;
    for (const float tempo : {-30.0f, 0.0f, 30.0f, 0.0f, -50.0f}) {
        h.engine.setTempo(s, tempo);
        for (int block = 0; block < 40; ++block) {
            const Samples part = h.pull(1000, 250);
            out.insert(out.end(), part.begin(), part.end());
            const std::int64_t at = h.engine.positionFrames(s);
            ASSERT_GE(at, kStart) << "tempo " << tempo;
            ASSERT_LE(at, kEnd) << "tempo " << tempo;
        }
    }
    EXPECT_GE(h.engine.loopPassesHeard(s), 5u);
    const auto left = channel(out, 0);
    EXPECT_LT(roughness(slice(left, 2048, left.size() - 4096), 440.0), 2.0);
    EXPECT_NEAR(peakFrequencyNear(slice(left, left.size() - 44100, 44100), 440.0), 440.0, 1.0);
}

TEST(EngineLoop, RepeatOffStopsExactlyAtTheEndFrame) {
    const Samples source = noise(3.0, 3);
    constexpr std::int64_t kStart = 20000;
    constexpr std::int64_t kEnd = 70001;
    for (const float tempo : {0.0f, -30.0f, 30.0f}) {
        const std::string label = "tempo " + std::to_string(tempo);
        EngineHarness h;
        const StreamHandle s = h.load(source);
        h.engine.setTempo(s, tempo);
        ASSERT_TRUE(h.engine.setLoopRegion(s, region(kStart, kEnd, false)));
        ASSERT_TRUE(h.engine.setPosition(s, kStart));
        ASSERT_TRUE(h.engine.play(s, false));
        const Samples out = h.pullToEnd(s, 1000);
        EXPECT_EQ(h.engine.state(s), PlaybackState::Stopped) << label;
        EXPECT_EQ(h.engine.positionFrames(s), kEnd) << label;
        EXPECT_EQ(h.engine.loopPassesHeard(s), 0u) << label;
        const double expected = static_cast<double>(kEnd - kStart) / (1.0 + tempo / 100.0);
        // Stretched, the end is as exact as the stretcher's sequences allow.
        const double tolerance = tempo == 0.0f ? 0.0 : 0.015 * kSampleRate;
        if (tempo == 0.0f) {
            ASSERT_EQ(out.size(), static_cast<std::size_t>(kEnd - kStart) * 2);
            expectPasses(out, source, kStart, kEnd, label);
        } else {
            EXPECT_NEAR(static_cast<double>(out.size() / 2), expected, tolerance) << label;
        }
        // Play again: the passage once more, from its start.
        ASSERT_TRUE(h.engine.play(s, false));
        EXPECT_EQ(h.engine.positionFrames(s), kStart) << label;
        EXPECT_NEAR(static_cast<double>(h.pullToEnd(s, 1000).size() / 2), expected, tolerance)
            << label;
    }
}

TEST(EngineLoop, ARegionSetWhilePlayingJumpsWhenHeardOutsideAndWaitsForTheSeamInside) {
    const Samples source = noise(6.0, 11);
    EngineHarness h;
    const StreamHandle s = h.load(source);
    ASSERT_TRUE(h.engine.setLoopRegion(s, region(kSampleRate, 3 * kSampleRate)));
    ASSERT_TRUE(h.engine.setPosition(s, kSampleRate));
    ASSERT_TRUE(h.engine.play(s, false));
    h.pull(kSampleRate / 2);

    // Inside the new passage: the present pass plays on to the new end, then the new start.
    const std::int64_t heard = h.engine.positionFrames(s);
    ASSERT_EQ(heard, 3 * kSampleRate / 2);
    constexpr std::int64_t kStart = 6 * kSampleRate / 5;
    constexpr std::int64_t kEnd = 2 * kSampleRate;
    ASSERT_TRUE(h.engine.setLoopRegion(s, region(kStart, kEnd)));
    EXPECT_EQ(h.engine.positionFrames(s), heard);
    const Samples rest = h.pull(kEnd - heard);
    for (std::size_t k = 0; k < rest.size(); ++k)
        ASSERT_EQ(rest[k], source[static_cast<std::size_t>(heard) * 2 + k]) << k;
    EXPECT_EQ(h.engine.loopPassesHeard(s), 0u);
    const Samples next = h.pull(kEnd - kStart + 10);
    expectPasses(next, source, kStart, kEnd, "the new region", true);
    EXPECT_EQ(h.engine.loopPassesHeard(s), 2u);

    // Outside: at once to the new start.
    ASSERT_TRUE(h.engine.setLoopRegion(s, region(4 * kSampleRate, 5 * kSampleRate)));
    EXPECT_EQ(h.engine.positionFrames(s), 4 * kSampleRate);
    const Samples moved = h.pull(1000);
    for (std::size_t k = 0; k < moved.size(); ++k)
        ASSERT_EQ(moved[k], source[static_cast<std::size_t>(4 * kSampleRate) * 2 + k]) << k;

    // Switched off: the stream plays on past the end.
    ASSERT_TRUE(h.engine.setLoopRegion(s, LoopRegion{4 * kSampleRate, 5 * kSampleRate, false}));
    h.pull(kSampleRate + 2000);
    EXPECT_GT(h.engine.positionFrames(s), 5 * kSampleRate);
}

TEST(EngineLoop, BadRegionsAreRefusedAndAnEndPastTheLengthIsClamped) {
    EngineHarness h;
    const StreamHandle s = h.load(noise(2.0));
    const std::int64_t length = h.engine.lengthFrames(s);
    const LoopRegion good = region(100, 2000);
    ASSERT_TRUE(h.engine.setLoopRegion(s, good));
    struct Case {
        LoopRegion region;
        const char* what;
    };
    for (const Case& c :
         {Case{region(500, 500), "zero length"}, Case{region(600, 500), "negative length"},
          Case{region(-1, 500), "negative start"},
          Case{LoopRegion{10, -5, false, true}, "negative end, even switched off"},
          Case{region(length, length + 10), "start at the end"},
          Case{region(length + 5, length + 100), "start beyond the end"}}) {
        EXPECT_FALSE(h.engine.setLoopRegion(s, c.region)) << c.what;
        EXPECT_EQ(h.engine.lastError(), ErrorCode::Parameter) << c.what;
        const LoopRegion kept = h.engine.loopRegion(s);
        EXPECT_EQ(kept.startFrame, good.startFrame) << c.what;
        EXPECT_EQ(kept.endFrame, good.endFrame) << c.what;
    }
    ASSERT_TRUE(h.engine.setLoopRegion(s, region(100, length + 1000)));
    EXPECT_EQ(h.engine.loopRegion(s).endFrame, length);
    // Switched off, the bounds are kept as given.
    ASSERT_TRUE(h.engine.setLoopRegion(s, LoopRegion{700, 700, false, false}));
    EXPECT_FALSE(h.engine.loopRegion(s).enabled);
    EXPECT_FALSE(h.engine.setLoopRegion(0, good));
    EXPECT_EQ(h.engine.lastError(), ErrorCode::Handle);
}

// A device of its own: the callback runs on another thread than the calls, as with a real
// device, and an empty ring plays silence.
class DeviceThreadOutput : public NullOutput {
public:
    bool isRealTime() const override { return true; }
    std::int64_t latencyFrames() const override { return 1024; }
};

TEST(EngineLoop, CallsWhileADeviceThreadPlaysTheLoop) {
    // The GUI thread, the decoder worker and the output callback each on a thread of their own
    // (a ThreadSanitizer build checks what crosses between them).
    AudioEngine engine;
    auto owned = std::make_unique<DeviceThreadOutput>();
    DeviceThreadOutput* device = owned.get();
    ASSERT_TRUE(engine.init(std::move(owned)));
    const StreamHandle s = engine.createStream(std::make_unique<MemoryDecoder>(noise(3.0)));
    const FxHandle fx = engine.addEqualizer(s);
    constexpr std::int64_t kStart = 20000;
    constexpr std::int64_t kEnd = 30000;
    ASSERT_TRUE(engine.setLoopRegion(s, region(kStart, kEnd)));
    ASSERT_TRUE(engine.setPosition(s, kStart));
    ASSERT_TRUE(engine.play(s, false));
    std::atomic<bool> quit{false};
    std::jthread callback([&] {
        std::vector<float> buffer(256 * 2);
        // 256 frames every 2 ms: a device three times faster than real time.
        while (!quit.load()) {
            device->advance(256, buffer.data());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    std::array<float, kFftBins> fft{};
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int i = 0; engine.loopPassesHeard(s) < 3 || i < 200; ++i) {
        ASSERT_LT(std::chrono::steady_clock::now(), until) << "the loop does not come round";
        const std::int64_t at = engine.positionFrames(s);
        ASSERT_GE(at, 0);
        ASSERT_LE(at, engine.lengthFrames(s));
        engine.setTempo(s, static_cast<float>(i % 3) * 20.0f - 20.0f);
        engine.setVolume(s, 0.5f + 0.1f * static_cast<float>(i % 5));
        PeakEqBand band;
        band.lBand = i % 8;
        band.fGain = static_cast<float>(i % 7) - 3.0f;
        engine.setEqBand(fx, band);
        engine.getFft(s, fft);
        if (i < 200 && i % 50 == 10) {
            // Inside, outside, and back to the loop that counts passes.
            engine.setLoopRegion(s, region(kStart + 1000, kEnd));
            engine.setLoopRegion(s, region(40000, 50000, false));
            engine.setPosition(s, 45000);
            engine.pause(s);
            engine.play(s, false);
            ASSERT_TRUE(engine.setLoopRegion(s, region(kStart, kEnd)));
        }
        std::this_thread::yield();
    }
    quit.store(true);
    callback.join();
    EXPECT_TRUE(engine.freeStream(s));
}

// Memory that claims a longer length than it has until measure() is called, as a file whose
// header overstates it.
class EstimatedDecoder : public Decoder {
public:
    EstimatedDecoder(Samples samples, std::int64_t estimate)
        : m_memory(std::move(samples)), m_estimate(estimate) {}
    std::int64_t lengthFrames() const override {
        return m_measured.load() ? m_memory.lengthFrames() : m_estimate;
    }
    bool lengthIsExact() const override { return m_measured.load(); }
    bool seek(std::int64_t frame) override { return m_memory.seek(frame); }
    std::int64_t read(float* interleaved, std::int64_t frames) override {
        return m_memory.read(interleaved, frames);
    }
    void measure() { m_measured.store(true); }

private:
    MemoryDecoder m_memory;
    std::int64_t m_estimate;
    std::atomic<bool> m_measured{false};
};

TEST(EngineLoop, ARegionSetWhileTheLengthIsAnEstimateIsCorrectedWhenItIsMeasured) {
    const Samples source = noise(2.0, 5);
    constexpr std::int64_t kReal = 2 * kSampleRate;
    constexpr std::int64_t kEstimate = 3 * kSampleRate;
    struct Case {
        std::int64_t start;
        std::int64_t end;
        bool measured;      // measured before playing
        bool loopsAtTheEnd; // else the stream ends at the real end
    };
    for (const Case c : {Case{kSampleRate, 5 * kSampleRate / 2, true, true},
                         Case{kSampleRate, 5 * kSampleRate / 2, false, true},
                         Case{9 * kSampleRate / 4, 5 * kSampleRate / 2, true, false},
                         Case{9 * kSampleRate / 4, 5 * kSampleRate / 2, false, false}}) {
        const std::string label =
            "region from " + std::to_string(c.start) + (c.measured ? ", measured" : ", estimated");
        EngineHarness h;
        auto owned = std::make_unique<EstimatedDecoder>(source, kEstimate);
        EstimatedDecoder* decoder = owned.get();
        const StreamHandle s = h.engine.createStream(std::move(owned));
        ASSERT_FALSE(h.engine.setLoopRegion(s, region(kEstimate, kEstimate + 10))) << label;
        ASSERT_TRUE(h.engine.setLoopRegion(s, region(c.start, c.end))) << label;
        EXPECT_EQ(h.engine.loopRegion(s).endFrame, c.end) << label;
        if (c.measured) {
            decoder->measure();
            const LoopRegion corrected = h.engine.loopRegion(s);
            EXPECT_EQ(corrected.endFrame, kReal) << label;
            EXPECT_EQ(corrected.enabled, c.loopsAtTheEnd) << label;
        }
        ASSERT_TRUE(h.engine.setPosition(s, kSampleRate / 2));
        ASSERT_TRUE(h.engine.play(s, false));
        if (c.loopsAtTheEnd) {
            // Round and round, without a hole where the estimate said there was more.
            const Samples out = h.pull(4 * kSampleRate);
            const auto left = channel(out, 0);
            for (std::size_t w = 0; w < left.size(); ++w)
                ASSERT_FALSE(std::isnan(left[w])) << w;
            for (std::size_t w = 0; w + 441 <= left.size(); w += 441)
                ASSERT_GT(rms(slice(left, w, 441)), 0.1) << label << " at " << w;
            EXPECT_EQ(h.engine.loopPassesHeard(s), 3u) << label;
        } else {
            // The passage holds no sound: the stream ends where the source does.
            const Samples out = h.pullToEnd(s);
            EXPECT_EQ(out.size() / 2, static_cast<std::size_t>(kReal - kSampleRate / 2)) << label;
            EXPECT_EQ(h.engine.state(s), PlaybackState::Stopped) << label;
        }
    }
}

} // namespace
} // namespace brivano::test
