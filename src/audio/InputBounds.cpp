/*
 * Checks header values against the bounds and returns the first reason to refuse, as a phrase, or
 * nothing when all pass.
 */
#include "audio/InputBounds.h"

namespace brivano::audio {

std::optional<std::string> RefuseSourceFormat(int sampleRate, int channels) {
    if (sampleRate < kMinSourceRate || sampleRate > kMaxSourceRate)
        return "its sample rate of " + std::to_string(sampleRate) + " Hz is outside " +
               std::to_string(kMinSourceRate) + " to " + std::to_string(kMaxSourceRate) + " Hz";
    if (channels < 1 || channels > kMaxSourceChannels)
        return "it has " + std::to_string(channels) + " channels (1 to " +
               std::to_string(kMaxSourceChannels) + " are played)";
    return std::nullopt;
}

std::optional<std::string> RefuseSourceLength(std::int64_t samples, int sampleRate) {
    // Counts whole seconds, rounded down, and checks nothing without a positive rate: at 44100 Hz,
    // 86401 seconds (3,810,284,100 samples) is the first length refused.
    if (sampleRate > 0 && samples / sampleRate > kMaxSourceSeconds)
        return "it states a length of " + std::to_string(samples / sampleRate / 3600) +
               " hours, longer than any recording";
    return std::nullopt;
}

} // namespace brivano::audio
