// One band slider of the equaliser: vertical, whole positions with the minimum at the bottom. It
// never takes the keyboard focus, so keys neither move it nor stop at it. Every change of value is
// reported by QSlider::valueChanged; a right-button release is reported for the reset gesture.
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
};

} // namespace brivano::app
