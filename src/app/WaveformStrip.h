// The waveform strip across the top of the main window: the loaded file's overview (minimum and
// maximum per pixel column), the loop region shaded, and the playhead. A click outside the loop
// region asks to move the playback position there; a drag moves an edge of the region, the whole
// region, or draws a new one (Shift snaps an edge to a near onset). The wheel zooms around the
// pointer, a horizontal wheel scrolls, a double click shows the whole file again.
//
// Everything but the playhead is kept in images at the screen's pixel density: the waveform,
// drawn again only when the peaks, the view, the size or the palette change, and the waveform
// with the loop region over it, composed again when the region changes. While playing, a timer
// at the display's rate moves only the playhead: it copies back the few columns it left and
// entered and draws one line, painted at once rather than through a posted update, which would
// cost the event loop a second wake-up every frame.
//
// GUI thread only.
#pragma once

#include "waveform/LoopDrag.h"
#include "waveform/WaveformView.h"

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

namespace brivano::waveform {
class WaveformLoader;
}

namespace brivano::app {

class WaveformStrip : public QWidget {
    Q_OBJECT
public:
    // The loader must outlive the strip.
    explicit WaveformStrip(const waveform::WaveformLoader& loader, QWidget* parent = nullptr);

    // What the player shows as the file's length (maybe an estimate).
    void setLengthEstimate(std::int64_t frames);
    void setRegion(std::int64_t startFrame, std::int64_t endFrame);
    // The position heard, read at the display's rate while playing.
    void setPositionSource(std::function<std::int64_t()> source) { m_position = std::move(source); }
    void setPlaying(bool playing);
    // Takes the position once (a seek while not playing).
    void refreshPlayhead();

    const waveform::WaveformView& view() const { return m_view; }
    int playheadX() const;

signals:
    void seekRequested(std::int64_t frame);
    void regionDragged(std::int64_t startFrame, std::int64_t endFrame);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void peaksChanged();
    bool relayout();
    void viewChanged();
    bool imagesFit() const;
    void renderWaveform();
    void composeRegion();
    void tickPlayhead();
    void adaptFrameRate();
    void dragTo(const QPointF& at, Qt::KeyboardModifiers modifiers);

    const waveform::WaveformLoader& m_loader;
    waveform::WaveformView m_view;
    std::int64_t m_estimate = 0;
    waveform::LoopRegionFrames m_region;
    std::int64_t m_playhead = -1;
    std::function<std::int64_t()> m_position;
    QTimer m_frameTimer;
    QImage m_waveform; // at the screen's pixel density
    QImage m_composed; // m_waveform with the loop region drawn over it
    bool m_waveformStale = true;
    bool m_composedStale = true;

    std::optional<waveform::LoopDrag> m_drag;
    QPointF m_pressAt;
    bool m_dragging = false; // the press moved far enough to be a drag, not a click
};

} // namespace brivano::app
