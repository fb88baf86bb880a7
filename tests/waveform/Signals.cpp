/*
 * Builds interleaved stereo float samples at kRate: silence except a 1 kHz sine whose phase starts
 * at zero at burstFrom, with the right channel scaled by rightSign.
 */
#include "Signals.h"

#include <cmath>
#include <numbers>

namespace brivano::waveform::test {

std::vector<float> ToneBurst(double seconds, double burstFrom, double burstTo, double amplitude,
                             float rightSign) {
    const auto frames = static_cast<std::size_t>(std::llround(seconds * kRate));
    std::vector<float> samples(frames * 2, 0.0f);
    const auto from = static_cast<std::size_t>(std::llround(burstFrom * kRate));
    // Clamped to the length; a start past the end leaves the loop with nothing to do.
    const auto to = std::min(frames, static_cast<std::size_t>(std::llround(burstTo * kRate)));
    for (std::size_t i = from; i < to; ++i) {
        const auto value = static_cast<float>(
            amplitude * std::sin(2.0 * std::numbers::pi * 1000.0 * double(i - from) / kRate));
        samples[2 * i] = value;
        samples[2 * i + 1] = rightSign * value;
    }
    return samples;
}

} // namespace brivano::waveform::test
