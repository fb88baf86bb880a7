/*
 * Converts between whole seconds, day-fraction time values and the clock texts of the displays and
 * presets, and parses minutes:seconds text back to seconds.
 */
#include "common/TimeValue.h"

#include <cmath>

namespace brivano {

double SecondsToTime(std::uint32_t seconds) {
    const std::uint32_t days = seconds / 86400;
    const std::uint32_t rest = seconds % 86400;
    const std::uint32_t hours = rest / 3600;
    const std::uint32_t minutes = (rest % 3600) / 60;
    const std::uint32_t secs = rest % 60;
    // Example: 90061 s is 1 day plus 3661 s, so 1 + 3661/86400.
    const double timeOfDay = (hours * 3600.0 + minutes * 60.0 + secs) / kSecondsPerDay;
    return static_cast<double>(days) + timeOfDay;
}

std::int64_t TimeToSeconds(double days) {
    return static_cast<std::int64_t>(std::llround(days * kSecondsPerDay));
}

std::int64_t RoundHalfEven(double value) {
    return static_cast<std::int64_t>(std::nearbyint(value)); // default FE_TONEAREST: ties to even
}

QString FormatClock(std::int64_t seconds) {
    if (seconds < 0)
        seconds = 0;
    const std::int64_t hours = seconds / 3600;
    const std::int64_t minutes = (seconds % 3600) / 60;
    const std::int64_t secs = seconds % 60;
    // Example: 3725 s splits into 1, 2, 5 and shows as 1:02:05; 125 s shows as 02:05.
    if (hours == 0)
        return QStringLiteral("%1:%2").arg(minutes, 2, 10, QChar('0')).arg(secs, 2, 10, QChar('0'));
    return QStringLiteral("%1:%2:%3")
        .arg(hours)
        .arg(minutes, 2, 10, QChar('0'))
        .arg(secs, 2, 10, QChar('0'));
}

std::optional<std::int64_t> ParseMinutesSeconds(const QString& text) {
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    // Exactly one colon, not in first place: "5:3:00" and ":05" give nothing.
    if (colon <= 0 || colon != text.lastIndexOf(QLatin1Char(':')))
        return std::nullopt;
    const QStringView minutesText = QStringView(text).left(colon);
    const QStringView secondsText = QStringView(text).mid(colon + 1);
    // At most nine minute digits keep minutes * 60 well inside 64 bits.
    if (secondsText.size() != 2 || minutesText.size() > 9)
        return std::nullopt;
    // isDigit() also accepts digits of other scripts, which lie above '9' in Unicode; only ASCII
    // 0-9 pass.
    for (QChar c : minutesText)
        if (!c.isDigit() || c.unicode() > '9')
            return std::nullopt;
    for (QChar c : secondsText)
        if (!c.isDigit() || c.unicode() > '9')
            return std::nullopt;
    const std::int64_t minutes = minutesText.toLongLong();
    const std::int64_t secs = secondsText.toInt();
    if (secs >= 60)
        return std::nullopt;
    return minutes * 60 + secs;
}

QString FormatMinutesSeconds(std::int64_t seconds) {
    if (seconds < 0)
        seconds = 0;
    // Minutes are not capped at 59: 3725 s gives 62:05.
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QChar('0'))
        .arg(seconds % 60, 2, 10, QChar('0'));
}

} // namespace brivano
