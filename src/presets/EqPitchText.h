// The texts of a file's stored pitch and equaliser: numbers written as the shortest decimal text
// with "." and read back with "." or "," (files written where "," was the decimal separator stay
// readable), and the reading of a stored record for the restore.
#pragma once

#include "presets/StoreSchema.h"

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace brivano::presets {

// Up to 15 significant digits, no trailing zeros, no separator for whole numbers ("35", "-45.5").
QString NumberText(double value);

// A decimal number with "." or "," as separator, surrounding spaces allowed. Nothing for any other
// text, also not for infinities or NaN.
std::optional<double> ReadNumberText(const QString& text);

// eq0..eq7 and eqonoff as StoreEQ takes them: band positions, then "-1" for on or "0" for off.
std::array<QString, kEqBandCount + 1> EqTexts(const std::array<int, kEqBandCount>& bands, bool on);

struct StoredEqAndPitch {
    // Every number that cannot be read stays empty and the window leaves that control alone.
    std::array<std::optional<int>, kEqBandCount> bands; // nearest whole positions
    // "0" is off, "-1" or any other number on; a text that is not a number counts as off, so a
    // damaged record never switches the equaliser on with unknown bands.
    bool eqOn = false;
    std::optional<double> pitch;
    std::optional<double> cents;
};

// The eleven texts of GetEQAndPitch read for the restore; nothing when there are not eleven (no
// record).
std::optional<StoredEqAndPitch> ReadEqAndPitch(const QStringList& texts);

} // namespace brivano::presets
