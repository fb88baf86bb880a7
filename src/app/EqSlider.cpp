#include "app/EqSlider.h"

#include <QMouseEvent>

namespace brivano::app {

EqSlider::EqSlider(QWidget* parent) : QSlider(Qt::Vertical, parent) {
    setFocusPolicy(Qt::NoFocus);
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

} // namespace brivano::app
