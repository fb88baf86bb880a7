// Preset strings: one loop preset as text. Either the name alone (no loop points) or
// "name|start|end" with each pointer as total minutes (at least two digits), a colon and two-digit
// seconds: "Chorus 2|01:05|01:32", "Coda|62:05|105:30".
#pragma once

#include <QString>
#include <cstdint>

namespace brivano::presets {

struct PresetPointers {
    std::int64_t start = 0; // whole seconds
    std::int64_t end = 0;
};

struct ParsedPreset {
    QString name; // the text before the first "|", which the preset list shows
    bool hasLoopPoints = false;
    PresetPointers pointers;
    // Set when the string has a form that is neither the name alone nor name|start|end with
    // readable pointers (start not after end); such a preset is read as having no loop points.
    QString problem;
};

// Splits at "|" only; spaces belong to the parts.
ParsedPreset ParsePresetString(const QString& text);

// The name part as the preset list shows it.
QString PresetDisplayName(const QString& text);

// "name|start|end".
QString FormatPresetString(const QString& name, std::int64_t startSeconds, std::int64_t endSeconds);

struct AppliedPreset {
    QString name;
    PresetPointers pointers;
    QString problem; // as in ParsedPreset, with the name: a text the window may show
};

// The pointers a preset sets: its loop points, or 0 and the song length when it has none.
AppliedPreset ApplyPresetString(const QString& text, std::int64_t songLengthSeconds);

} // namespace brivano::presets
