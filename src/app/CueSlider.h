// The cue slider: whole seconds from 0 to the file's length. A click puts the thumb under the
// mouse at once and goes on as a drag. Press and release are reported with their button, the
// press before the thumb moves, so that a handler can tell the user's moves from the position
// timer's.
#pragma once

#include <QSlider>

namespace brivano::app {

class CueSlider : public QSlider {
    Q_OBJECT
public:
    explicit CueSlider(QWidget* parent = nullptr);

signals:
    void mousePressed(Qt::MouseButton button);
    void mouseReleased(Qt::MouseButton button);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

} // namespace brivano::app
