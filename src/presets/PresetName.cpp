/*
 * Checks and cleans preset names so that a name plus its two pointers fits one text field of
 * kTextFieldLength characters. Typed keys go through AcceptTypedNameCharacter and pasted text
 * through CleanPresetName. PresetForSave refuses a leading space, then cleans the name to the room
 * MaxPresetNameLength leaves and builds the preset string.
 */
#include "presets/PresetName.h"

#include "common/TimeValue.h"
#include "presets/PresetString.h"
#include "presets/StoreSchema.h"

#include <algorithm>

namespace brivano::presets {

bool IsAllowedNameCharacter(QChar c) {
    const char16_t u = c.unicode();
    return u == u'\b' || u == u' ' || u == u'-' || u == u'.' || u == u'_' ||
           (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}

int MaxPresetNameLength(std::int64_t startSeconds, std::int64_t endSeconds) {
    // This is two separators plus both formatted pointers. With pointers such as 01:05 and 01:32
    // it is 2 + 5 + 5 = 12, which leaves kTextFieldLength - 12 for the name; the result is floored
    // at 0.
    const qsizetype pointers =
        2 + FormatMinutesSeconds(startSeconds).size() + FormatMinutesSeconds(endSeconds).size();
    return std::max(0, kTextFieldLength - static_cast<int>(pointers));
}

bool IsLeadingSpace(QChar typed, qsizetype insertAt) {
    return typed == QLatin1Char(' ') && insertAt <= 0;
}

bool AcceptTypedNameCharacter(QChar typed, const QString& text, qsizetype insertAt,
                              qsizetype replacedLength, int maxLength) {
    if (typed == QLatin1Char('\b'))
        return true;
    if (!IsAllowedNameCharacter(typed))
        return false;
    insertAt = std::clamp<qsizetype>(insertAt, 0, text.size());
    // The clamps keep the replaced span inside the text, so the new length is never overcounted.
    // With 38 characters and maxLength 38, a key with nothing selected gives 39 and is refused,
    // while a key replacing a one-character selection gives 38 and is let in.
    replacedLength = std::clamp<qsizetype>(replacedLength, 0, text.size() - insertAt);
    if (IsLeadingSpace(typed, insertAt))
        return false;
    return text.size() - replacedLength + 1 <= maxLength;
}

QString CleanPresetName(const QString& text, int maxLength) {
    QString name;
    name.reserve(text.size());
    for (const QChar c : text) {
        if (c.isSpace()) {
            if (!name.isEmpty())
                name += QLatin1Char(' ');
        } else if (c != QLatin1Char('\b') && IsAllowedNameCharacter(c)) {
            name += c;
        }
    }
    return name.left(std::max(0, maxLength));
}

PresetToSave PresetForSave(const QString& name, std::int64_t startSeconds,
                           std::int64_t endSeconds) {
    PresetToSave result;
    // The check runs on the raw name, so a leading tab is not refused here but is cleaned away
    // below.
    if (name.startsWith(QLatin1Char(' '))) {
        result.errorMessage = QLatin1String(kLeadingSpaceMessage);
        return result;
    }
    result.name = CleanPresetName(name, MaxPresetNameLength(startSeconds, endSeconds));
    result.presetString = FormatPresetString(result.name, startSeconds, endSeconds);
    return result;
}

} // namespace brivano::presets
