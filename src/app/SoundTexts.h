// The status bar's texts for the tempo, pitch and cents sliders. Values are shown as whole numbers
// (a tempo of -0.3 reads "Tempo: 100%"); only an exact 0 reads "Original".
#pragma once

#include <QString>

namespace brivano::app {

// "Tempo: Original" at 0, otherwise "Tempo: " + (value + 100) + "%".
QString TempoText(double value);
// "Pitch: Original" at 0, "Pitch: +3 Step", "Pitch: -2 Step".
QString PitchText(double value);
// "Cents: Original" at 0, "Cents: +05" above, "Cents : -05" below (that space is the panel's own).
QString CentsText(double value);

} // namespace brivano::app
