// Exact loop points: a preset's start and end in frames at the engine's 44,100 Hz. The preset
// string keeps whole seconds (start rounded down, end rounded up, so that its loop contains the
// exact one); the frames are kept beside it in a table of their own and count only while the
// string still agrees with them.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace brivano::presets {

inline constexpr int kExactFrameRate = 44100;
inline constexpr char kExactLoopsTable[] = "exactloops";

struct ExactPoints {
    std::int64_t startFrame = 0;
    std::int64_t endFrame = 0;
    bool operator==(const ExactPoints&) const = default;
};

// The whole seconds the preset string holds for exact points.
std::int64_t StartSecondOf(std::int64_t startFrame); // rounded down
std::int64_t EndSecondOf(std::int64_t endFrame);     // rounded up

// The exact points when they still belong to `presetString`: the string has loop points and they
// are the whole seconds of the exact ones. Otherwise the string holds and nothing is returned
// (another program, or an older copy of this one, changed the string after the frames were kept).
std::optional<ExactPoints> ExactPointsFor(const QString& presetString,
                                          const std::optional<ExactPoints>& kept);

// "CREATE TABLE IF NOT EXISTS exactloops (...)".
QString CreateExactLoopsSql();

} // namespace brivano::presets
