/*
 * Checks the loop-point buttons' moves on whole seconds. Each function returns the new pointer
 * when the move keeps the start/end order it requires, or nothing; Set Start and Set End also
 * return a message.
 */
#include "presets/LoopPoints.h"

#include "common/TimeValue.h"

namespace brivano::presets {

std::int64_t PointerFromPosition(double positionSeconds) {
    return RoundHalfEven(positionSeconds);
}

PointerChange SetStartPointer(std::int64_t candidate, std::int64_t end) {
    // An equal start and end is refused here: a candidate of 30 with an end of 30 fails.
    if (candidate >= end)
        return {std::nullopt, QLatin1String(kStartAfterEndMessage)};
    return {candidate, {}};
}

PointerChange SetEndPointer(std::int64_t candidate, std::int64_t start) {
    // A candidate equal to the start is accepted, which gives a loop of length zero.
    if (candidate < start)
        return {std::nullopt, QLatin1String(kEndBeforeStartMessage)};
    return {candidate, {}};
}

namespace {
std::optional<std::int64_t> AcceptIf(bool accepted, std::int64_t value) {
    return accepted ? std::optional<std::int64_t>(value) : std::nullopt;
}
} // namespace

std::optional<std::int64_t> NudgeStartDown(std::int64_t start) {
    return AcceptIf(start - 1 >= 0, start - 1);
}

std::optional<std::int64_t> NudgeStartUp(std::int64_t start, std::int64_t end) {
    return AcceptIf(start + 1 < end, start + 1);
}

std::optional<std::int64_t> NudgeEndDown(std::int64_t end, std::int64_t start) {
    return AcceptIf(end - 1 > start, end - 1);
}

std::optional<std::int64_t> NudgeEndUp(std::int64_t end, std::int64_t songLength) {
    // The end stays strictly below the length: with a length of 180, an end of 179 cannot move up.
    return AcceptIf(end + 1 < songLength, end + 1);
}

} // namespace brivano::presets
