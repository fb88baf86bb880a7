// The buckets and onsets computed from generated signals.
#include "waveform/Peaks.h"
#include "Signals.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace brivano::waveform;
using namespace brivano::waveform::test;

namespace {

// Feeds the signal in uneven blocks, as a decoder delivers it, so that buckets span blocks.
std::vector<PeakPair> peaksOf(const std::vector<float>& samples) {
    std::vector<PeakPair> peaks;
    PeakAccumulator accumulator;
    const std::int64_t frames = static_cast<std::int64_t>(samples.size() / 2);
    std::int64_t done = 0;
    for (std::int64_t block = 1000; done < frames; block = block == 1000 ? 77 : 1000) {
        const std::int64_t n = std::min(block, frames - done);
        accumulator.add(samples.data() + 2 * done, n, peaks);
        done += n;
    }
    accumulator.finish(peaks);
    return peaks;
}

TEST(Peaks, SilenceIsFlatZeroWithOneBucketPerStartedBlockOfFrames) {
    const auto peaks = peaksOf(ToneBurst(1.0, 0, 0, 0.0));
    ASSERT_EQ(peaks.size(), BucketsForFrames(kRate)); // 44100 / 256 = 172.27: 173 buckets
    EXPECT_EQ(peaks.size(), 173u);
    for (const PeakPair& p : peaks)
        ASSERT_EQ(p, PeakPair{});
}

TEST(Peaks, AToneBurstShowsInTheBucketsOfItsTimeOnly) {
    // 0.5 s of tone at half scale from 1.0 s to 1.5 s in 3 s of silence.
    const auto peaks = peaksOf(ToneBurst(3.0, 1.0, 1.5, 0.5));
    const std::size_t first = kRate / kFramesPerBucket; // bucket 172 holds frame 44100
    const std::size_t last = (kRate * 3 / 2 - 1) / kFramesPerBucket;
    for (std::size_t b = 0; b < peaks.size(); ++b) {
        if (b < first || b > last) {
            ASSERT_EQ(peaks[b], PeakPair{}) << "bucket " << b;
        } else if (b > first && b < last) {
            // A full bucket of 1 kHz holds whole periods: both excursions at half scale.
            ASSERT_NEAR(peaks[b].max, 16384, 200) << "bucket " << b;
            ASSERT_NEAR(peaks[b].min, -16384, 200) << "bucket " << b;
        }
    }
    EXPECT_GT(BucketLevel(peaks[first]), 0) << "the burst starts inside bucket " << first;
}

TEST(Peaks, ChannelsAreMixedNotTakenOneByOne) {
    // Opposite channels cancel; a channel taken alone would show the tone.
    const auto peaks = peaksOf(ToneBurst(0.5, 0.0, 0.5, 0.8, -1.0f));
    for (const PeakPair& p : peaks)
        ASSERT_EQ(p, PeakPair{});
}

TEST(Peaks, FullScaleAndBeyondAreClipped) {
    std::vector<float> samples(512, 0.0f);
    samples[10] = samples[11] = 3.0f;  // beyond full scale
    samples[20] = samples[21] = -1.0f; // full scale
    const auto peaks = peaksOf(samples);
    ASSERT_EQ(peaks.size(), 1u);
    EXPECT_EQ(peaks[0].max, 32767);
    EXPECT_EQ(peaks[0].min, -32767);
}

struct OnsetCase {
    const char* name;
    double askAt;                   // seconds
    double within;                  // seconds either side
    std::optional<double> expected; // seconds, to the bucket
};

TEST(Peaks, TheNearestOnsetIsAClearRiseWithinTheDistance) {
    // Silence, a loud burst at 1.0 s, and at 2.0 s a rise from a quiet tone to a loud one.
    auto samples = ToneBurst(3.0, 1.0, 1.4, 0.8);
    const auto quiet = ToneBurst(3.0, 1.6, 2.0, 0.1);
    const auto loud = ToneBurst(3.0, 2.0, 2.5, 0.8);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] += quiet[i] + loud[i];
    const auto peaks = peaksOf(samples);
    const double bucket = double(kFramesPerBucket) / kRate;
    const OnsetCase cases[] = {
        {"just after the burst", 1.03, 0.05, 1.0},
        {"just before the burst", 0.97, 0.05, 1.0},
        {"too far from the burst", 0.90, 0.05, std::nullopt},
        {"inside a steady tone", 1.2, 0.05, std::nullopt},
        {"the quiet tone's start is a rise from silence", 1.62, 0.05, 1.6},
        {"quiet to loud is a rise", 2.01, 0.05, 2.0},
        {"where the sound ends nothing rises", 2.5, 0.05, std::nullopt},
        {"the nearer of two", 1.75, 0.3, 1.6},
    };
    for (const OnsetCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto onset =
            NearestOnset(peaks, std::llround(c.askAt * kRate), std::llround(c.within * kRate));
        ASSERT_EQ(onset.has_value(), c.expected.has_value());
        if (onset) {
            EXPECT_NEAR(double(*onset) / kRate, *c.expected, bucket);
        }
    }
    EXPECT_FALSE(NearestOnset({}, 100, 2205)) << "no peaks, no onset";
}

} // namespace
