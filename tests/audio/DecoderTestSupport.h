// Checks shared by the decoder tests.
#pragma once

#include "audio/Decoder.h"

#include <cstdint>
#include <vector>

namespace brivano::audio::test_support {

// Seeks to each target in turn and expects the next frames (up to 2048, fewer at the end) to
// equal `continuous`, the whole file as decoded from the start, within `tolerance`.
void expectSeeksMatch(Decoder& decoder, const std::vector<float>& continuous,
                      const std::vector<std::int64_t>& targets, float tolerance);

struct ChannelStats {
    double leftMeanSquare = 0.0;
    double rightMeanSquare = 0.0;
    double sumMeanSquare = 0.0;     // of left + right
    double productMean = 0.0;       // of left * right: > 0 in phase, < 0 opposed
    double largestDifference = 0.0; // of |left - right|
};
ChannelStats channelStats(const std::vector<float>& interleaved);

} // namespace brivano::audio::test_support
