// Positions and seeks: what positionFrames reports is the source being heard, and after a seek
// the output continues exactly from the new place.
#include "EngineTestSupport.h"

#include "audio/Decoder.h"
#include "fixtures/Fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <unistd.h>
#include <utility>
#include <vector>

namespace brivano::test {
namespace {

using namespace brivano::audio;

// Output with the position read after every block of it.
struct Recording {
    static constexpr int kBlock = 64;
    Samples out;
    std::vector<std::int64_t> positions; // after each block

    void pull(EngineHarness& h, StreamHandle s, std::int64_t frames) {
        for (std::int64_t done = 0; done < frames; done += kBlock) {
            const Samples block = h.pull(kBlock, kBlock);
            out.insert(out.end(), block.begin(), block.end());
            positions.push_back(h.engine.positionFrames(s));
        }
    }
    std::size_t frames() const { return out.size() / 2; }
    // The position reported when output frame `o` (a multiple of kBlock) was the next to be
    // heard.
    std::int64_t positionAt(std::size_t o) const { return positions[o / kBlock - 1]; }
};

// Compares the reported position with the source time heard, on windows of output centred every
// 0.2 s between `from` and `to` (output frames). A device with `latency` frames plays each output
// frame that much later: when output frame `o` is the next to be written, `o - latency` is heard.
void expectPositionsHeard(const Recording& r, double pitch, std::size_t from, std::size_t to,
                          const std::string& label, std::size_t latency = 0) {
    const auto left = channel(r.out, 0);
    const double shift = std::pow(2.0, pitch / 12.0);
    from = (from + Recording::kBlock - 1) / Recording::kBlock * Recording::kBlock;
    for (std::size_t o = from; o + 2048 < to; o += 137 * Recording::kBlock) {
        const std::int64_t reported = r.positionAt(o);
        const double expectedHz = (kSweepStart + kSweepRate * reported / kSampleRate) * shift;
        const double heardHz =
            peakFrequencyNear(slice(left, o - latency - 2048, 4096), expectedHz, 0.2);
        const double heardSeconds = (heardHz / shift - kSweepStart) / kSweepRate;
        EXPECT_NEAR(static_cast<double>(reported) / kSampleRate, heardSeconds, 0.020)
            << label << " at output frame " << o;
    }
}

TEST(EnginePosition, ReportsTheSourceTimeHeardAtAnyTempo) {
    struct Case {
        float tempo;
        float pitch;
    };
    for (const Case c : {Case{-75, 0}, Case{-30, 3}, Case{0, 0}, Case{30, -2}, Case{75, 0},
                         Case{0, 11.95f}, Case{-30, -11.95f}, Case{50, 5}}) {
        EngineHarness h;
        const StreamHandle s = h.load(sweep(kSweepSeconds));
        h.engine.setTempo(s, c.tempo);
        h.engine.setPitch(s, c.pitch);
        h.engine.play(s, false);
        Recording r;
        const auto frames = static_cast<std::int64_t>(4.5 * kSampleRate / (1.0 + c.tempo / 100.0));
        r.pull(h, s, frames);
        expectPositionsHeard(r, c.pitch, 4096, r.frames(),
                             "tempo " + std::to_string(c.tempo) + " pitch " +
                                 std::to_string(c.pitch));
    }
}

TEST(EnginePosition, FollowsTempoChangesAndSeeksWhilePlaying) {
    EngineHarness h;
    const StreamHandle s = h.load(sweep(kSweepSeconds));
    h.engine.setTempo(s, -30.0f);
    h.engine.play(s, false);
    Recording r;
    r.pull(h, s, kSampleRate);
    h.engine.setTempo(s, 50.0f);
    r.pull(h, s, kSampleRate);
    const std::size_t seekAt = r.frames();
    ASSERT_TRUE(h.engine.setPosition(s, kSampleRate / 2));
    EXPECT_EQ(h.engine.positionFrames(s), kSampleRate / 2);
    r.pull(h, s, kSampleRate);
    h.engine.setTempo(s, 0.0f);
    r.pull(h, s, kSampleRate);
    // Windows that straddle a change hear two speeds at once; the rest must agree.
    expectPositionsHeard(r, 0.0, 4096, kSampleRate - 2048, "at -30");
    expectPositionsHeard(r, 0.0, kSampleRate + 12288, seekAt, "at +50");
    expectPositionsHeard(r, 0.0, seekAt + 4096, seekAt + kSampleRate - 2048, "after the seek");
    expectPositionsHeard(r, 0.0, seekAt + kSampleRate + 12288, r.frames(), "back at 0");
}

TEST(EnginePosition, LeavesOutTheOutputStillOnItsWayToTheListener) {
    // 100 ms from writing a frame to hearing it. Not subtracting it would put the position 70 to
    // 130 ms ahead; subtracting it as source frames rather than output frames, 30 ms off at
    // -30 % and +30 %.
    constexpr std::int64_t kLatency = 4410;
    constexpr std::int64_t kSeekTo = kSampleRate;
    for (const float tempo : {-30.0f, 0.0f, 30.0f}) {
        const std::string label = "tempo " + std::to_string(tempo);
        EngineHarness h(kLatency);
        ASSERT_EQ(h.output->latencyFrames(), kLatency);
        const StreamHandle s = h.load(sweep(kSweepSeconds));
        h.engine.setTempo(s, tempo);
        h.engine.play(s, false);
        Recording r;
        r.pull(h, s, 2 * kSampleRate);
        const std::size_t seekAt = r.frames();
        ASSERT_TRUE(h.engine.setPosition(s, kSeekTo));
        r.pull(h, s, 3 * kSampleRate / 2);

        // Until the first frame of a new start has reached the ear, the position stays there.
        constexpr double kTolerance = 0.020 * kSampleRate;
        for (std::size_t o = Recording::kBlock; o <= static_cast<std::size_t>(kLatency);
             o += Recording::kBlock) {
            ASSERT_NEAR(r.positionAt(o), 0, kTolerance) << label << " at output frame " << o;
            ASSERT_NEAR(r.positionAt(seekAt + o), kSeekTo, kTolerance)
                << label << " after the seek, at " << o;
        }
        expectPositionsHeard(r, 0.0, kLatency + 4096, seekAt, label, kLatency);
        expectPositionsHeard(r, 0.0, seekAt + kLatency + 4096, r.frames(),
                             label + " after the seek", kLatency);
    }
}

TEST(EngineSeek, OutputAfterASeekMatchesAContinuousDecode) {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("brivano-engine-seek-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // Every kind of file the fixtures make (VBR MP3 without a table of contents and raw ADTS AAC
    // among them), and AAC in an .mp4 file as the MP4 muxer writes it.
    std::vector<std::pair<std::string, std::string>> files; // name, path
    for (AudioFormat format : allFormats()) {
        ToneSpec spec;
        spec.format = format;
        spec.seconds = 6.0;
        spec.frequency = 300.0;
        spec.sweepTo = 3000.0; // every moment sounds different, so an offset shows
        std::string error;
        const std::string path = makeToneFile(folder.string(), formatName(format), spec, &error);
        ASSERT_FALSE(path.empty()) << error;
        files.emplace_back(formatName(format), path);
        if (format == AudioFormat::M4aAac) {
            const std::string mp4 = (folder / "mp4-aac.mp4").string();
            std::string output;
            ASSERT_TRUE(runProgram("ffmpeg",
                                   {"-nostdin", "-v", "error", "-y", "-i", path, "-c", "copy", mp4},
                                   &output))
                << output;
            files.emplace_back("mp4-aac", mp4);
        }
    }

    for (const auto& [name, path] : files) {
        SCOPED_TRACE(name);
        std::string error;
        auto decoder = Decoder::open(path, &error);
        ASSERT_TRUE(decoder) << error;
        decoder->waitForExactLength();
        const std::vector<float> continuous = readToEnd(*decoder);

        EngineHarness h;
        const StreamHandle s = h.engine.createStream(path);
        ASSERT_NE(s, 0u);
        // Some formats seek exactly only once the decoder has indexed the file.
        EXPECT_EQ(h.engine.waitForExactLength(s), static_cast<std::int64_t>(continuous.size() / 2));
        h.engine.play(s, false);
        h.pull(5000);
        for (std::int64_t target :
             {std::int64_t{123456}, std::int64_t{7}, std::int64_t{200000}, std::int64_t{44100}}) {
            ASSERT_TRUE(h.engine.setPosition(s, target));
            const Samples out = h.pull(4096, 1000);
            // Within 1 ms (44 frames): the offset at which the output best matches the decode.
            std::int64_t bestOffset = 0;
            double bestError = 1e30;
            for (std::int64_t offset = std::max<std::int64_t>(-44, -target); offset <= 44;
                 ++offset) {
                double error2 = 0.0;
                for (std::size_t i = 0; i < out.size(); ++i) {
                    const double d =
                        out[i] - continuous[static_cast<std::size_t>((target + offset) * 2) + i];
                    error2 += d * d;
                }
                if (error2 < bestError) {
                    bestError = error2;
                    bestOffset = offset;
                }
            }
            EXPECT_EQ(bestOffset, 0) << "seek to " << target;
            EXPECT_LT(std::sqrt(bestError / static_cast<double>(out.size())), 1e-3)
                << "seek to " << target;
        }
    }
    std::filesystem::remove_all(folder);
}

TEST(EngineBalance, PanFadesTheFarSideOnly) {
    struct Case {
        float pan;
        float volume;
        float left;
        float right;
    };
    for (const Case c :
         {Case{-1.0f, 1.0f, 1.0f, 0.0f}, Case{0.0f, 1.0f, 1.0f, 1.0f}, Case{1.0f, 1.0f, 0.0f, 1.0f},
          Case{-0.5f, 1.0f, 1.0f, 0.5f}, Case{0.3f, 0.5f, 0.35f, 0.5f}}) {
        EngineHarness h;
        const Samples source = noise(0.5, 11);
        const StreamHandle s = h.load(source);
        h.engine.setPan(s, c.pan);
        h.engine.setVolume(s, c.volume);
        h.engine.play(s, false);
        const Samples out = h.pull(4096);
        for (std::size_t i = 0; i < out.size(); i += 2) {
            ASSERT_NEAR(out[i], c.left * source[i], 1e-6) << "pan " << c.pan << " frame " << i / 2;
            ASSERT_NEAR(out[i + 1], c.right * source[i + 1], 1e-6)
                << "pan " << c.pan << " frame " << i / 2;
        }
    }
}

} // namespace
} // namespace brivano::test
