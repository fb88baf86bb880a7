/*
 * Makes a left click jump the thumb to the pointer and then carry on as a drag. Press and release
 * are signalled with their button before anything else happens.
 */
#include "app/CueSlider.h"

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>

namespace brivano::app {

CueSlider::CueSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setCursor(Qt::PointingHandCursor);
}

void CueSlider::mousePressEvent(QMouseEvent* event) {
    emit mousePressed(event->button());
    // Other buttons are accepted and kept from QSlider, so they never move the thumb; they still
    // emit mousePressed.
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    if (!handle.contains(event->position().toPoint())) {
        // Centre the thumb on the click; the plain press that follows then grabs it for a drag.
        const int span = groove.width() - handle.width();
        const int x = static_cast<int>(event->position().x()) - groove.x() - handle.width() / 2;
        setValue(QStyle::sliderValueFromPosition(minimum(), maximum(), x, span, option.upsideDown));
    }
    // The handle is now under the pointer, so QSlider treats the press as a grab and follows the
    // drag.
    QSlider::mousePressEvent(event);
}

void CueSlider::mouseReleaseEvent(QMouseEvent* event) {
    emit mouseReleased(event->button());
    QSlider::mouseReleaseEvent(event);
}

} // namespace brivano::app
