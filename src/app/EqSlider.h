// One band slider of the equaliser: vertical, whole positions with the minimum at the bottom. A
// click gives it the keyboard focus, as on any control, but keys never move it: the window's key
// releases (the transport) still act, and the band stays where the mouse put it. Every change of
// value is reported by QSlider::valueChanged; a right-button release is reported for the reset
// gesture.
#pragma once

#include <QSlider>

namespace brivano::app {

class EqSlider : public QSlider {
    Q_OBJECT
public:
    explicit EqSlider(QWidget* parent = nullptr);

signals:
    void mouseReleased(Qt::MouseButton button);
    void rightButtonReleased();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
};

} // namespace brivano::app
