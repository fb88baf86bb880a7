#include "app/ValueSlider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace brivano::app {

namespace {
// Thumb places per unit of position: fine enough that a drag can land between whole numbers.
constexpr double kFineScale = 100.0;

int toFine(double position) {
    return static_cast<int>(std::lround(position * kFineScale));
}
} // namespace

ValueSlider::ValueSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setTracking(true);
    connect(this, &QSlider::sliderMoved, this, &ValueSlider::onThumbMoved);
    connect(this, &QSlider::sliderReleased, this, &ValueSlider::onThumbReleased);
    setPositionRange(m_minimum, m_maximum, m_step);
}

void ValueSlider::setPositionRange(double minimum, double maximum, double step) {
    m_minimum = minimum;
    m_maximum = maximum;
    m_step = step;
    m_position = std::clamp(m_position, minimum, maximum);
    const QSignalBlocker blocker(this);
    setRange(toFine(minimum), toFine(maximum));
    setSingleStep(toFine(step));
    setPageStep(toFine(step));
    setTickInterval(toFine(step));
    showThumbAt(m_position);
}

void ValueSlider::setPosition(double position) {
    if (position == m_position || !(position >= m_minimum && position <= m_maximum))
        return;
    m_position = position;
    showThumbAt(position);
    emit changed(m_position);
}

double ValueSlider::snapped(double position) const {
    if (!m_snap || m_step <= 0)
        return position;
    const double steps = std::round((position - m_minimum) / m_step);
    return std::clamp(m_minimum + steps * m_step, m_minimum, m_maximum);
}

void ValueSlider::showThumbAt(double position) {
    const QSignalBlocker blocker(this);
    setValue(toFine(position));
}

void ValueSlider::onThumbMoved(int fine) {
    m_position = snapped(std::clamp(fine / kFineScale, m_minimum, m_maximum));
    if (m_snap)
        setSliderPosition(toFine(m_position));
    if (m_showWhileDragging) {
        m_dragText = QString::asprintf("%.0f", m_position);
        QToolTip::showText(QCursor::pos(), m_dragText, this);
    }
}

void ValueSlider::onThumbReleased() {
    if (!m_dragText.isEmpty()) {
        m_dragText.clear();
        QToolTip::hideText();
    }
    showThumbAt(m_position);
    emit changed(m_position);
}

void ValueSlider::moveBySteps(int steps) {
    m_position = snapped(std::clamp(m_position + steps * m_step, m_minimum, m_maximum));
    showThumbAt(m_position);
    emit changed(m_position);
}

void ValueSlider::mousePressEvent(QMouseEvent* event) {
    emit mousePressed(event->button());
    if (event->button() != Qt::LeftButton) {
        event->accept(); // so that the release comes here too
        return;
    }
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect handle =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    if (handle.contains(event->position().toPoint())) {
        QSlider::mousePressEvent(event); // starts the drag
        return;
    }
    // One step toward the click, not the repeating page steps of a plain slider.
    const bool towardMaximum = orientation() == Qt::Horizontal
                                   ? event->position().x() > handle.center().x()
                                   : event->position().y() < handle.center().y();
    moveBySteps(towardMaximum != invertedAppearance() ? 1 : -1);
    event->accept();
}

void ValueSlider::mouseReleaseEvent(QMouseEvent* event) {
    emit mouseReleased(event->button());
    if (event->button() == Qt::RightButton)
        emit rightButtonReleased();
    QSlider::mouseReleaseEvent(event);
}

// Taken here, so that no key moves the slider and none goes on to its parents: a slider the user
// clicked keeps the focus, and the keys then still belong to the window (Left and Right step the
// playback position when they are let go).
void ValueSlider::keyPressEvent(QKeyEvent* event) {
    event->accept();
}

void ValueSlider::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta != 0)
        moveBySteps(delta > 0 ? 1 : -1);
    event->accept();
}

} // namespace brivano::app
