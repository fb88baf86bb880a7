/*
 * Pins down the time helpers: whole seconds to the time value and back, rounding half to even,
 * clock text, and minutes:seconds text read and written.
 */
#include "common/TimeValue.h"

#include <gtest/gtest.h>

using namespace brivano;

TEST(TimeValue, SecondsToTimeRoundTripsWholeSeconds) {
    for (std::uint32_t s : {0u, 1u, 59u, 3599u, 3600u, 4500u, 86399u, 86400u, 90061u, 4000000000u})
        EXPECT_EQ(TimeToSeconds(SecondsToTime(s)), static_cast<std::int64_t>(s)) << s;
    // The time value counts days: 86400 + 43200 seconds is one and a half.
    EXPECT_DOUBLE_EQ(SecondsToTime(86400 + 43200), 1.5);
}

TEST(TimeValue, RoundHalfEvenTakesTheEvenNeighbour) {
    EXPECT_EQ(RoundHalfEven(12.5), 12);
    EXPECT_EQ(RoundHalfEven(13.5), 14);
    EXPECT_EQ(RoundHalfEven(59.5), 60);
    EXPECT_EQ(RoundHalfEven(59.49), 59);
    // 0.5 goes to 0, the even neighbour, not away from zero.
    EXPECT_EQ(RoundHalfEven(0.5), 0);
}

TEST(TimeValue, ClockTextShowsHoursOnlyFromAnHourOn) {
    const struct {
        std::int64_t seconds;
        const char* text;
    } cases[] = {{0, "00:00"},     {65, "01:05"},       {3599, "59:59"},
                 {3600, "1:00:00"}, {4500, "1:15:00"}, {36000 + 62, "10:01:02"},
                 {-5, "00:00"}};
    // Negative seconds show as 00:00. Hours appear, without a leading zero, only from 3600 on.
    for (const auto& c : cases)
        EXPECT_EQ(FormatClock(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
}

TEST(TimeValue, MinutesSecondsReadAnyNumberOfMinuteDigits) {
    EXPECT_EQ(ParseMinutesSeconds("01:05"), 65);
    EXPECT_EQ(ParseMinutesSeconds("62:05"), 3725);
    EXPECT_EQ(ParseMinutesSeconds("105:30"), 6330);
    EXPECT_EQ(ParseMinutesSeconds("0:07"), 7);
    // Seconds need exactly two digits below 60 and minutes at least one digit. Blanks, other
    // separators, non-digits and a third field are all refused.
    for (const char* bad : {"", ":05", "01:5", "01:60", "1:2:03", "a1:05", "01:0x", " 01:05", "01 05"})
        EXPECT_FALSE(ParseMinutesSeconds(QString::fromLatin1(bad)).has_value()) << bad;
    EXPECT_EQ(FormatMinutesSeconds(65), "01:05");
    EXPECT_EQ(FormatMinutesSeconds(3725), "62:05");
    EXPECT_EQ(FormatMinutesSeconds(6330), "105:30");
}
