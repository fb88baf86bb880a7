#include "app/EqSlider.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace brivano::app {

EqSlider::EqSlider(QWidget* parent) : QSlider(Qt::Vertical, parent) {
    setFocusPolicy(Qt::ClickFocus);
}

void EqSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        event->accept(); // so that the release comes here too
        return;
    }
    QSlider::mousePressEvent(event);
}

void EqSlider::mouseReleaseEvent(QMouseEvent* event) {
    emit mouseReleased(event->button());
    if (event->button() == Qt::RightButton)
        emit rightButtonReleased();
    QSlider::mouseReleaseEvent(event);
}

// Taken here, so that neither the slider nor its parents act on them; the window gets its key
// releases from the application's events whatever the slider does with them.
void EqSlider::keyPressEvent(QKeyEvent* event) {
    event->accept();
}

void EqSlider::keyReleaseEvent(QKeyEvent* event) {
    event->accept();
}

} // namespace brivano::app
