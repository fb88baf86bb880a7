/*
 * Sets the equaliser box's caption and tooltip, sizes the box to fit, and keeps its right edge at
 * or left of the first band.
 */
#include "app/EqSource.h"

#include <QCheckBox>
#include <algorithm>

namespace brivano::app {

void ShowEqSource(QCheckBox& box, const QWidget& firstBand, const QString& caption,
                  const QString& hint) {
    box.setText(caption);
    box.setToolTip(hint);
    box.resize(box.sizeHint());
    // Example: a 150-wide box with the first band at x 780 goes to x 630, left of kEqBoxPlace's
    // 651.
    box.move(std::min(kEqBoxPlace.x(), firstBand.x() - box.width()), kEqBoxPlace.y());
}

} // namespace brivano::app
