// Rules for preset names as the user types or pastes them. A name may hold only backspace (while
// typing), space, "-", ".", "_", the digits and the letters A-Z and a-z; it never begins with a
// space, and it is never so long that its preset string would be cut at the field's length.
#pragma once

#include <QString>
#include <cstdint>

namespace brivano::presets {

inline constexpr char kLeadingSpaceMessage[] = "No space allowed for first character!";
constexpr int kLeadingSpaceMessageMs = 2500;

// The typing set, backspace included.
bool IsAllowedNameCharacter(QChar c);

// Longest name whose preset string with these pointers still fits the field: 38 characters for
// pointers below 100 minutes, one fewer for each pointer that needs a third minute digit, and so
// on.
int MaxPresetNameLength(std::int64_t startSeconds, std::int64_t endSeconds);

// Whether a typed character may go into the name field. `text` is the field's text before the
// key; the character goes in at `insertAt` and replaces the `replacedLength` characters there
// (with a line edit: the selection's start and length, or the cursor position and 0 when nothing
// is selected). Backspace is always let through; the field deletes as usual.
bool AcceptTypedNameCharacter(QChar typed, const QString& text, qsizetype insertAt,
                              qsizetype replacedLength, int maxLength);

// Whether a typed character would begin the name with a space, which AcceptTypedNameCharacter
// refuses; the field then tells the user why (kLeadingSpaceMessage).
bool IsLeadingSpace(QChar typed, qsizetype insertAt);

// A pasted (or otherwise inserted) text made into an allowed name: white space of any kind becomes
// a space, every other character outside the set is dropped, leading spaces go, and the result is
// cut to maxLength.
QString CleanPresetName(const QString& text, int maxLength);

struct PresetToSave {
    QString presetString; // empty when errorMessage is set
    QString name;         // the name as stored, for the list entry
    QString errorMessage; // shown for kLeadingSpaceMessageMs; nothing is saved
};

// What "Save Preset" stores: refuses a name beginning with a space; otherwise cleans the name
// to the pointers' room so the pointers are never cut off, and builds the preset string.
PresetToSave PresetForSave(const QString& name, std::int64_t startSeconds, std::int64_t endSeconds);

} // namespace brivano::presets
