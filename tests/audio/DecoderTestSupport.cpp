/*
 * Checks the decoder tests share. One seeks a decoder and compares what it reads with a continuous
 * decode of the same file. The other reduces interleaved stereo to per-channel energy and
 * correlation figures.
 */
#include "DecoderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace brivano::audio::test_support {

void expectSeeksMatch(Decoder& decoder, const std::vector<float>& continuous,
                      const std::vector<std::int64_t>& targets, float tolerance) {
    constexpr std::int64_t kCompare = 2048;
    const auto total = static_cast<std::int64_t>(continuous.size() / 2);
    std::vector<float> got(kCompare * 2);
    for (const std::int64_t target : targets) {
        SCOPED_TRACE("seek to " + std::to_string(target) + " of " + std::to_string(total));
        ASSERT_TRUE(decoder.seek(target));
        // For 132300 frames, a target of 132299 expects 1 frame and a target past the end expects
        // 0.
        const std::int64_t expectedCount = std::clamp<std::int64_t>(total - target, 0, kCompare);
        std::int64_t count = 0;
        // A read may return fewer frames than asked, so reads repeat until 2048 frames arrive or
        // the decoder returns 0 or less.
        while (count < kCompare) {
            const std::int64_t n = decoder.read(got.data() + count * 2, kCompare - count);
            if (n <= 0)
                break;
            count += n;
        }
        ASSERT_EQ(count, expectedCount);
        float worst = 0.0f;
        std::int64_t worstAt = 0;
        for (std::int64_t i = 0; i < count * 2; ++i) {
            // Only the count×2 samples actually read are compared, so after the count check the
            // index stays inside `continuous`.
            const float difference = std::fabs(got[i] - continuous[target * 2 + i]);
            if (difference > worst) {
                worst = difference;
                worstAt = i / 2;
            }
        }
        EXPECT_LE(worst, tolerance) << "at frame " << target + worstAt;
    }
}

ChannelStats channelStats(const std::vector<float>& interleaved) {
    ChannelStats stats;
    const std::size_t frames = interleaved.size() / 2;
    // With no frames, every figure stays 0 instead of being divided by zero.
    if (frames == 0)
        return stats;
    // Sums in double across all frames, then divides each sum by the frame count to get the means.
    for (std::size_t i = 0; i < frames; ++i) {
        const double left = interleaved[2 * i];
        const double right = interleaved[2 * i + 1];
        stats.leftMeanSquare += left * left;
        stats.rightMeanSquare += right * right;
        stats.sumMeanSquare += (left + right) * (left + right);
        stats.productMean += left * right;
        stats.largestDifference = std::max(stats.largestDifference, std::fabs(left - right));
    }
    const auto n = static_cast<double>(frames);
    stats.leftMeanSquare /= n;
    stats.rightMeanSquare /= n;
    stats.sumMeanSquare /= n;
    stats.productMean /= n;
    return stats;
}

} // namespace brivano::audio::test_support
