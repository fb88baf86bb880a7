// Generated stereo signals at 44100 Hz for the overview's tests.
#pragma once

#include <cstdint>
#include <vector>

namespace brivano::waveform::test {

constexpr int kRate = 44100;

// Silence of `seconds`, with a 1 kHz tone of `amplitude` from `burstFrom` to `burstTo` seconds
// (left = +tone, right = `rightSign` * tone).
std::vector<float> ToneBurst(double seconds, double burstFrom, double burstTo, double amplitude,
                             float rightSign = 1.0f);

} // namespace brivano::waveform::test
