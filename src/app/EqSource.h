// The equaliser box's caption and hint, which tell where the equaliser came from.
#pragma once

#include <QPoint>

class QCheckBox;
class QString;
class QWidget;

namespace brivano::app {

// Where the box stands: left of the band sliders, the first of which it must not run under.
inline constexpr QPoint kEqBoxPlace{651, 225};

// Sets the box's caption and hint. The box grows with its caption; where the caption would run
// under `firstBand`, which lies above the box, the box moves left just enough to show it whole.
// GUI thread only.
void ShowEqSource(QCheckBox& box, const QWidget& firstBand, const QString& caption,
                  const QString& hint);

} // namespace brivano::app
