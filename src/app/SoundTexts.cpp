#include "app/SoundTexts.h"

#include <cmath>
#include <cstdlib>

namespace brivano::app {

namespace {

// A whole number, rounded half away from zero, with at least `digits` digits after the sign. The
// sliders' ranges keep every value below 1000, so no digit groups are ever needed.
QString wholeNumber(double value, int digits) {
    const long rounded = std::lround(value);
    const QString magnitude =
        QStringLiteral("%1").arg(std::labs(rounded), digits, 10, QLatin1Char('0'));
    return rounded < 0 ? QLatin1Char('-') + magnitude : magnitude;
}

} // namespace

QString TempoText(double value) {
    if (value == 0.0)
        return QStringLiteral("Tempo: Original");
    return QStringLiteral("Tempo: ") + wholeNumber(value + 100.0, 1) + QLatin1Char('%');
}

QString PitchText(double value) {
    if (value == 0.0)
        return QStringLiteral("Pitch: Original");
    const QString sign = value > 0.0 ? QStringLiteral("+") : QString();
    return QStringLiteral("Pitch: ") + sign + wholeNumber(value, 1) + QStringLiteral(" Step");
}

QString CentsText(double value) {
    if (value == 0.0)
        return QStringLiteral("Cents: Original");
    if (value > 0.0)
        return QStringLiteral("Cents: +") + wholeNumber(value, 2);
    return QStringLiteral("Cents : ") + wholeNumber(value, 2);
}

} // namespace brivano::app
