// Time values of the player: whole seconds, day fractions as the window's fields hold them,
// and the clock texts shown on the LED displays and written into preset strings.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace brivano {

constexpr double kSecondsPerDay = 86400.0;

// Whole seconds to a time value in days (days + time of day, no milliseconds).
double SecondsToTime(std::uint32_t seconds);

// A time value in days back to whole seconds. Day fractions of whole seconds are not exact in
// binary, so the nearest second is taken rather than cutting toward zero.
std::int64_t TimeToSeconds(double days);

// Nearest whole number, a half going to the even neighbour (12.5 -> 12, 13.5 -> 14).
std::int64_t RoundHalfEven(double value);

// "mm:ss" below an hour, "h:mm:ss" from an hour on. Negative input shows as 00:00.
QString FormatClock(std::int64_t seconds);

// Minutes and seconds with any number of minute digits ("01:05", "62:05", "105:30") to seconds.
// Seconds must be two digits below 60. Returns nothing for any other text.
std::optional<std::int64_t> ParseMinutesSeconds(const QString& text);

// A pointer as stored in a preset: total minutes with at least two digits, colon, two-digit
// seconds ("01:05", "62:05").
QString FormatMinutesSeconds(std::int64_t seconds);

} // namespace brivano
