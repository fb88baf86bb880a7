/*
 * Writes the equaliser's stored texts and reads a stored record of equaliser and pitch back. Every
 * number is read through ReadNumberText, so a damaged field leaves only that one value empty.
 */
#include "presets/EqPitchText.h"

#include "common/TimeValue.h"

#include <QLocale>
#include <cmath>

namespace brivano::presets {

// Zero and non-finite values both give "0". Anything else uses 'g' with 15 significant digits:
// 35.0 gives "35" and -45.5 gives "-45.5".
QString NumberText(double value) {
    if (!std::isfinite(value) || value == 0.0)
        return QStringLiteral("0"); // also keeps -0 from showing as "-0"
    return QString::number(value, 'g', 15);
}

std::optional<double> ReadNumberText(const QString& text) {
    QString number = text.trimmed();
    // A single comma with no dot is taken as the decimal separator ("1,5" becomes "1.5"). With two
    // commas, or a comma beside a dot, the text stays as it is and the C locale refuses it, since
    // it rejects group separators.
    if (number.count(QLatin1Char(',')) == 1 && !number.contains(QLatin1Char('.')))
        number.replace(QLatin1Char(','), QLatin1Char('.'));
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = c.toDouble(number, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::array<QString, kEqBandCount + 1> EqTexts(const std::array<int, kEqBandCount>& bands, bool on) {
    std::array<QString, kEqBandCount + 1> texts;
    for (int band = 0; band < kEqBandCount; ++band)
        texts[band] = QString::number(bands[band]);
    // The on/off slot follows the eight bands: "-1" for on, "0" for off.
    texts[kEqBandCount] = on ? QStringLiteral("-1") : QStringLiteral("0");
    return texts;
}

std::optional<StoredEqAndPitch> ReadEqAndPitch(const QStringList& texts) {
    // Any other count gives nothing rather than a guessed partial record.
    if (texts.size() != kEqAndPitchCount)
        return std::nullopt;
    StoredEqAndPitch stored;
    for (int band = 0; band < kEqBandCount; ++band)
        // Far beyond any slider's range a position is damage, not a value to clamp.
        if (const std::optional<double> position = ReadNumberText(texts[band]);
            position && std::fabs(*position) < 1e6)
            stored.bands[band] = static_cast<int>(RoundHalfEven(*position));
    const std::optional<double> onOff = ReadNumberText(texts[kEqOnOffIndex]);
    stored.eqOn = onOff && *onOff != 0.0;
    stored.pitch = ReadNumberText(texts[kPitchIndex]);
    stored.cents = ReadNumberText(texts[kCentsIndex]);
    return stored;
}

} // namespace brivano::presets
