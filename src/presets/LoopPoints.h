// The rules of the six loop-point buttons, on whole seconds. The window reads the position and
// the pointers, asks here, and writes back what was accepted (turning that display red).
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace brivano::presets {

inline constexpr char kStartAfterEndMessage[] = "Start Audio position greater<br>than End Audio "
                                                "position";
inline constexpr char kEndBeforeStartMessage[] = "End Audio Position smaller<br>than Start Audio "
                                                 "Position";
constexpr int kLoopMessageMs = 3000;

struct PointerChange {
    std::optional<std::int64_t> value; // the new pointer when accepted
    QString message;                   // when refused: the text to show for kLoopMessageMs
};

// The playback position in seconds as a pointer candidate: the nearest whole second, a half
// going to the even neighbour (72.5 s gives 72, 73.5 s gives 74).
std::int64_t PointerFromPosition(double positionSeconds);

// "Set Start": accepted only before the end pointer.
PointerChange SetStartPointer(std::int64_t candidate, std::int64_t end);
// "Set End": accepted at or after the start pointer (a loop of length zero is allowed).
PointerChange SetEndPointer(std::int64_t candidate, std::int64_t start);

// The nudges move a pointer by one second; a refused nudge is silent and changes nothing.
std::optional<std::int64_t> NudgeStartDown(std::int64_t start);                    // new >= 0
std::optional<std::int64_t> NudgeStartUp(std::int64_t start, std::int64_t end);    // new < end
std::optional<std::int64_t> NudgeEndDown(std::int64_t end, std::int64_t start);    // new > start
std::optional<std::int64_t> NudgeEndUp(std::int64_t end, std::int64_t songLength); // new < length

} // namespace brivano::presets
