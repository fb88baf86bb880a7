/*
 * Converts exact frame points into the whole seconds a preset string holds, and keeps a stored
 * pair of frames only while its string still agrees with them.
 */
#include "presets/ExactPoints.h"

#include "presets/PresetString.h"

namespace brivano::presets {

std::int64_t StartSecondOf(std::int64_t startFrame) {
    // Floor, also below zero, so that the whole second never starts after the exact point.
    const std::int64_t seconds = startFrame / kExactFrameRate;
    // Division truncates toward zero, so a negative remainder lowers the quotient by one: -1 frame
    // gives 0 - 1 = -1, and 44101 gives 1.
    return startFrame % kExactFrameRate < 0 ? seconds - 1 : seconds;
}

std::int64_t EndSecondOf(std::int64_t endFrame) {
    // Ceiling through a negated floor: 44101 frames gives -floor(-44101/44100) = -(-2) = 2, and
    // 44100 gives exactly 1.
    return -StartSecondOf(-endFrame);
}

std::optional<ExactPoints> ExactPointsFor(const QString& presetString,
                                          const std::optional<ExactPoints>& kept) {
    if (!kept || kept->startFrame < 0 || kept->endFrame < kept->startFrame)
        return std::nullopt;
    const ParsedPreset parsed = ParsePresetString(presetString);
    if (!parsed.hasLoopPoints || parsed.pointers.start != StartSecondOf(kept->startFrame) ||
        parsed.pointers.end != EndSecondOf(kept->endFrame))
        return std::nullopt;
    return kept;
}

QString CreateExactLoopsSql() {
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (md5 TEXT NOT NULL, preset INTEGER NOT "
                          "NULL, startframe INTEGER NOT NULL, endframe INTEGER NOT NULL, PRIMARY "
                          "KEY (md5, preset))")
        .arg(QLatin1String(kExactLoopsTable));
}

} // namespace brivano::presets
