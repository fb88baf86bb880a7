/*
 * Checks the loop-point rules. A playing position becomes a pointer by rounding half to even. A
 * start must stay below the end, and an end at or above the start. A refused change carries a
 * message and no value. A one-step nudge returns nothing where it would cross its bound.
 */
#include "presets/LoopPoints.h"

#include <gtest/gtest.h>

namespace brivano::presets {
namespace {

// 72.5 and 0.5 go down to the even 72 and 0, while 73.5 and 1.5 go up to 74 and 2; only an exact
// half is rounded this way.
TEST(LoopPoints, PositionRoundsHalfToEven) {
    const std::pair<double, std::int64_t> cases[] = {
        {72.5, 72}, {73.5, 74}, {72.4999, 72}, {72.5001, 73}, {0.5, 0}, {1.5, 2}, {0.0, 0},
    };
    for (const auto& [position, pointer] : cases)
        EXPECT_EQ(PointerFromPosition(position), pointer) << position;
}

TEST(LoopPoints, SetStartOnlyBeforeTheEnd) {
    EXPECT_EQ(SetStartPointer(39, 40).value, 39);
    EXPECT_TRUE(SetStartPointer(39, 40).message.isEmpty());
    for (std::int64_t candidate : {40, 41}) {
        const PointerChange refused = SetStartPointer(candidate, 40);
        EXPECT_FALSE(refused.value);
        EXPECT_EQ(refused.message,
                  QStringLiteral("Start Audio position greater<br>than End Audio position"));
    }
}

TEST(LoopPoints, SetEndAtOrAfterTheStart) {
    EXPECT_EQ(SetEndPointer(12, 12).value, 12); // a loop of length zero
    EXPECT_EQ(SetEndPointer(13, 12).value, 13);
    const PointerChange refused = SetEndPointer(11, 12);
    EXPECT_FALSE(refused.value);
    EXPECT_EQ(refused.message,
              QStringLiteral("End Audio Position smaller<br>than Start Audio Position"));
}

// The bounds traced below: the start never goes below 0 or up to the end, and the end never goes
// down to the start or up to the song length.
TEST(LoopPoints, NudgesStopAtTheirBounds) {
    using Opt = std::optional<std::int64_t>;
    // start 12, end 40, song length 200, unless the case says otherwise
    EXPECT_EQ(NudgeStartDown(12), Opt(11));
    EXPECT_EQ(NudgeStartDown(1), Opt(0));
    EXPECT_EQ(NudgeStartDown(0), Opt());

    EXPECT_EQ(NudgeStartUp(38, 40), Opt(39));
    EXPECT_EQ(NudgeStartUp(39, 40), Opt()); // would meet the end

    EXPECT_EQ(NudgeEndDown(14, 12), Opt(13));
    EXPECT_EQ(NudgeEndDown(13, 12), Opt()); // would meet the start
    EXPECT_EQ(NudgeEndDown(12, 12), Opt());

    EXPECT_EQ(NudgeEndUp(198, 200), Opt(199));
    EXPECT_EQ(NudgeEndUp(199, 200), Opt()); // never up to the song length itself
    EXPECT_EQ(NudgeEndUp(200, 200), Opt());
}

} // namespace
} // namespace brivano::presets
