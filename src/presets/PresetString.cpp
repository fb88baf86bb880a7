/*
 * Reads, writes and applies preset strings. ParsePresetString splits at the separator and accepts
 * only a bare name or a name with two readable pointers, start not after end. ApplyPresetString
 * falls back to the whole song when the pointers are not usable.
 */
#include "presets/PresetString.h"

#include "common/TimeValue.h"

#include <QStringList>

namespace brivano::presets {
namespace {

const QChar kSeparator = QLatin1Char('|');

QString ProblemText(const QString& name) {
    return QStringLiteral("The loop points of preset \"%1\" cannot be read;<br>it plays the whole "
                          "file.")
        .arg(name);
}

} // namespace

ParsedPreset ParsePresetString(const QString& text) {
    // split never returns an empty list, so front() always exists; an empty text gives an empty
    // name and no problem.
    const QStringList parts = text.split(kSeparator, Qt::KeepEmptyParts);
    ParsedPreset result;
    result.name = parts.front();
    if (parts.size() == 1)
        return result;
    // Two parts, as in "A|01:05", or four parts are problems. "Chorus 2|01:05|01:32" gives
    // pointers 65 and 92.
    if (parts.size() == 3) {
        const std::optional<std::int64_t> start = ParseMinutesSeconds(parts[1]);
        const std::optional<std::int64_t> end = ParseMinutesSeconds(parts[2]);
        // A loop of length zero is possible ("Set End" at the start pointer); one that ends
        // before it starts is not.
        if (start && end && *start <= *end) {
            result.hasLoopPoints = true;
            result.pointers = {*start, *end};
            return result;
        }
    }
    result.problem = ProblemText(result.name);
    return result;
}

QString PresetDisplayName(const QString& text) {
    return text.section(kSeparator, 0, 0);
}

QString FormatPresetString(const QString& name, std::int64_t startSeconds,
                           std::int64_t endSeconds) {
    return name + kSeparator + FormatMinutesSeconds(startSeconds) + kSeparator +
           FormatMinutesSeconds(endSeconds);
}

AppliedPreset ApplyPresetString(const QString& text, std::int64_t songLengthSeconds) {
    const ParsedPreset parsed = ParsePresetString(text);
    // The pointers start as 0 and the song length and stay that way unless loop points were read.
    // The problem text is passed on either way.
    AppliedPreset applied{parsed.name, {0, songLengthSeconds}, parsed.problem};
    if (parsed.hasLoopPoints)
        applied.pointers = parsed.pointers;
    return applied;
}

} // namespace brivano::presets
