// What the decoder accepts from a file's header: sample rates, channel counts and lengths that a
// recording meant for listening has and that the engine can play in real time. Anything outside
// is refused as not decodable before a buffer is sized from it (a WAV that states 1 Hz would
// otherwise be resampled 44,100-fold into gigabytes).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace brivano::audio {

// Below telephone speech (8 kHz) with room to spare; above every studio rate in use (768 kHz is
// the highest any converter offers).
constexpr int kMinSourceRate = 1000;
constexpr int kMaxSourceRate = 768000;
// Beyond every surround and ambisonic layout a player meets (third-order ambisonics has 16).
constexpr int kMaxSourceChannels = 32;
// Longer than any recording a musician practises with (a whole day), short enough that positions
// in frames stay far from overflow at any accepted rate.
constexpr std::int64_t kMaxSourceSeconds = 24 * 3600;

// Why a stream with these header values is not played, or nothing when it is.
std::optional<std::string> RefuseSourceFormat(int sampleRate, int channels);
std::optional<std::string> RefuseSourceLength(std::int64_t samples, int sampleRate);

} // namespace brivano::audio
