// A horizontal slider holding a floating-point position that reports a change only at defined
// moments, so that an expensive handler does not run for every pixel of a drag:
// - the user releases the thumb after dragging it (also when it ends where it began);
// - the user clicks beside the thumb: the position moves one step toward the click;
// - a wheel notch moves it one step;
// - the program sets a new position inside the range (the same position, or one outside the
//   range, reports nothing and changes nothing).
// It takes the keyboard focus, but no key moves it (see keyPressEvent).
// Moves made by the user can snap to whole steps; positions set by the program are kept as given.
// While the thumb is dragged the position can be shown in a tool tip as a whole number.
//
// Use position()/setPosition(); the integer value of the underlying QSlider is only the thumb's
// place on a fine internal scale.
#pragma once

#include <QSlider>

namespace brivano::app {

class ValueSlider : public QSlider {
    Q_OBJECT
public:
    explicit ValueSlider(QWidget* parent = nullptr);

    // Sets the range and the step; the position is clamped into the new range without a report.
    void setPositionRange(double minimum, double maximum, double step);
    double minimumPosition() const { return m_minimum; }
    double maximumPosition() const { return m_maximum; }
    double step() const { return m_step; }

    // User moves land on minimum + a whole number of steps.
    void setSnapToSteps(bool snap) { m_snap = snap; }
    bool snapsToSteps() const { return m_snap; }

    // Shows "%.0f" of the position in a tool tip while the thumb is dragged.
    void setShowPositionWhileDragging(bool show) { m_showWhileDragging = show; }
    bool showsPositionWhileDragging() const { return m_showWhileDragging; }
    // The tool tip text of the running drag, empty when not dragging or not shown.
    QString dragText() const { return m_dragText; }

    double position() const { return m_position; }
    // Sets the position; reports a change when it is new and inside the range.
    void setPosition(double position);

signals:
    void changed(double position);
    void mousePressed(Qt::MouseButton button);
    void mouseReleased(Qt::MouseButton button);
    // A release of the right mouse button over the slider (the usual "back to default" gesture).
    void rightButtonReleased();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void onThumbMoved(int fine);
    void onThumbReleased();
    void moveBySteps(int steps);
    double snapped(double position) const;
    void showThumbAt(double position);

    double m_minimum = 0.0;
    double m_maximum = 100.0;
    double m_step = 1.0;
    double m_position = 0.0;
    bool m_snap = false;
    bool m_showWhileDragging = false;
    QString m_dragText;
};

} // namespace brivano::app
