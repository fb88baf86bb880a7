#include "app/WaveformStrip.h"

#include "audio/AudioEngine.h"
#include "waveform/WaveformLoader.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace brivano::app {

namespace {

// About the display's refresh rate; the timer runs only while playing.
constexpr int kFrameIntervalMs = 16;
constexpr int kSlowestFrameIntervalMs = 250;
// How near an edge (in pixels) a press takes it, and how far a press must move to be a drag.
constexpr double kGrabPixels = 4.0;
constexpr double kDragPixels = 3.0;

} // namespace

WaveformStrip::WaveformStrip(const waveform::WaveformLoader& loader, QWidget* parent)
    : QWidget(parent), m_loader(loader) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    setToolTip(QStringLiteral("Click to play from there, drag to set the loop (Shift snaps to a "
                              "note), wheel to zoom, double-click for the whole file"));
    m_frameTimer.setInterval(kFrameIntervalMs);
    m_frameTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_frameTimer, &QTimer::timeout, this, &WaveformStrip::tickPlayhead);
    connect(&loader, &waveform::WaveformLoader::peaksChanged, this, &WaveformStrip::peaksChanged);
    m_view.setWidth(width());
}

void WaveformStrip::setLengthEstimate(std::int64_t frames) {
    // The window passes the length on every position tick: only a change that moves the layout
    // costs a new drawing.
    const std::int64_t estimate = std::max<std::int64_t>(frames, 0);
    if (estimate == m_estimate)
        return;
    m_estimate = estimate;
    if (relayout())
        viewChanged();
}

void WaveformStrip::setRegion(std::int64_t startFrame, std::int64_t endFrame) {
    const waveform::LoopRegionFrames region{startFrame, endFrame};
    if (region == m_region)
        return;
    m_region = region;
    m_composedStale = true;
    update();
}

void WaveformStrip::setPlaying(bool playing) {
    if (playing && !m_frameTimer.isActive()) {
        adaptFrameRate();
        m_frameTimer.start();
    } else if (!playing) {
        m_frameTimer.stop();
    }
    refreshPlayhead();
}

void WaveformStrip::adaptFrameRate() {
    // At the display's rate while the playhead moves a pixel or more per frame; slower when a
    // pixel holds more time than that (the whole of a long file), so that a playhead that has not
    // moved costs no wake-ups: half a pixel's time (at normal speed) between looks.
    const double msPerPixel = m_view.framesPerPixel() * 1000.0 / audio::kSampleRate;
    m_frameTimer.setInterval(
        std::clamp(static_cast<int>(msPerPixel / 2), kFrameIntervalMs, kSlowestFrameIntervalMs));
}

void WaveformStrip::refreshPlayhead() {
    tickPlayhead();
}

int WaveformStrip::playheadX() const {
    return m_playhead < 0 ? -1 : static_cast<int>(std::floor(m_view.xOf(m_playhead)));
}

void WaveformStrip::peaksChanged() {
    relayout();
    viewChanged();
}

bool WaveformStrip::relayout() {
    const std::int64_t length = m_loader.layoutFrames(m_estimate);
    if (length == m_view.length())
        return false;
    m_view.setLength(length);
    if (length == 0)
        m_view.showWhole();
    return true;
}

void WaveformStrip::viewChanged() {
    adaptFrameRate();
    m_waveformStale = true;
    update();
}

void WaveformStrip::tickPlayhead() {
    const std::int64_t frame = m_position ? m_position() : -1;
    if (frame == m_playhead)
        return;
    const int oldX = playheadX();
    m_playhead = frame;
    if (m_frameTimer.isActive() && frame >= 0 && m_view.follow(frame)) {
        viewChanged();
        return;
    }
    const int newX = playheadX();
    if (newX == oldX)
        return;
    // Only the columns the playhead left and entered (a pixel either side for a screen whose
    // pixel density is not whole); next to each other while it moves along.
    const QRect vacated(oldX - 1, 0, 3, height());
    const QRect entered(newX - 1, 0, 3, height());
    if (std::abs(newX - oldX) <= 8)
        repaint(vacated.united(entered));
    else
        repaint(QRegion(vacated) + entered);
}

bool WaveformStrip::imagesFit() const {
    return m_waveform.devicePixelRatio() == devicePixelRatioF() &&
           m_waveform.deviceIndependentSize() == QSizeF(size());
}

void WaveformStrip::renderWaveform() {
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (m_waveform.size() != pixels)
        m_waveform = QImage(pixels, QImage::Format_RGB32);
    m_waveform.setDevicePixelRatio(ratio);
    m_waveform.fill(palette().color(QPalette::Base));
    m_waveformStale = false;
    m_composedStale = true;

    const std::vector<waveform::PeakPair>& peaks = m_loader.peaks();
    if (peaks.empty() || m_view.length() <= 0)
        return;
    QPainter painter(&m_waveform);
    painter.scale(1.0 / ratio, 1.0 / ratio); // draw in device pixels: one column each
    // The text colour softened toward the background: it reads on light and dark themes alike
    // and leaves the loop region's shading and the playhead the strongest marks.
    const QColor text = palette().color(QPalette::Text);
    const QColor base = palette().color(QPalette::Base);
    painter.setPen(QColor::fromRgbF(0.7f * text.redF() + 0.3f * base.redF(),
                                    0.7f * text.greenF() + 0.3f * base.greenF(),
                                    0.7f * text.blueF() + 0.3f * base.blueF()));
    const double middle = pixels.height() / 2.0;
    const double scale = (pixels.height() / 2.0 - 1.0) / 32767.0;
    const double framesPerColumn = m_view.framesPerPixel() / ratio;
    const auto bucketCount = static_cast<std::int64_t>(peaks.size());
    for (int x = 0; x < pixels.width(); ++x) {
        const double from = m_view.first() + x * framesPerColumn;
        auto first = static_cast<std::int64_t>(from / waveform::kFramesPerBucket);
        auto last =
            static_cast<std::int64_t>((from + framesPerColumn) / waveform::kFramesPerBucket);
        if (first >= bucketCount)
            break; // not read yet: the strip fills from the left
        last = std::clamp(last, first, bucketCount - 1);
        int low = 0;
        int high = 0;
        for (std::int64_t b = first; b <= last; ++b) {
            low = std::min<int>(low, peaks[static_cast<std::size_t>(b)].min);
            high = std::max<int>(high, peaks[static_cast<std::size_t>(b)].max);
        }
        const int top = static_cast<int>(std::floor(middle - high * scale));
        const int bottom = static_cast<int>(std::ceil(middle - low * scale));
        painter.drawLine(x, top, x, std::max(top, bottom));
    }
}

void WaveformStrip::composeRegion() {
    m_composed = m_waveform.copy();
    m_composed.setDevicePixelRatio(m_waveform.devicePixelRatio());
    m_composedStale = false;

    QPainter painter(&m_composed);
    const QColor highlight = palette().color(QPalette::Highlight);
    if (m_region.end > m_region.start && m_view.length() > 0) {
        const double left = m_view.xOf(m_region.start);
        const double right = m_view.xOf(m_region.end);
        QColor shade = highlight;
        shade.setAlpha(70);
        painter.fillRect(QRectF(left, 0, right - left, height()), shade);
        painter.setPen(QPen(highlight, 1.5));
        painter.drawLine(QPointF(left, 0), QPointF(left, height()));
        painter.drawLine(QPointF(right, 0), QPointF(right, height()));
    }
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(0, height() - 1, width(), height() - 1);
}

void WaveformStrip::paintEvent(QPaintEvent* event) {
    if (m_waveformStale || !imagesFit())
        renderWaveform();
    if (m_composedStale)
        composeRegion();
    QPainter painter(this);
    const QRect dirty = event->rect();
    const qreal ratio = m_composed.devicePixelRatio();
    painter.drawImage(dirty, m_composed,
                      QRectF(QPointF(dirty.topLeft()) * ratio, QSizeF(dirty.size()) * ratio));
    const int x = playheadX();
    if (x >= 0 && x <= width()) // above the bottom line
        painter.fillRect(QRect(x, 0, 1, height() - 1), palette().color(QPalette::Text));
}

void WaveformStrip::resizeEvent(QResizeEvent*) {
    m_view.setWidth(width());
    viewChanged();
}

void WaveformStrip::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        viewChanged();
    QWidget::changeEvent(event);
}

void WaveformStrip::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || m_view.length() <= 0)
        return QWidget::mousePressEvent(event);
    m_pressAt = event->position();
    const auto grab = static_cast<std::int64_t>(kGrabPixels * m_view.framesPerPixel());
    m_drag.emplace(m_region, m_view.length(), m_view.frameAt(m_pressAt.x()), grab);
    // A press on an edge or inside moves at once; outside, it is a click until it moves.
    m_dragging = m_drag->kind() != waveform::DragKind::NewRegion;
}

void WaveformStrip::mouseMoveEvent(QMouseEvent* event) {
    if (!m_drag)
        return;
    if (!m_dragging && std::abs(event->position().x() - m_pressAt.x()) < kDragPixels)
        return;
    m_dragging = true;
    dragTo(event->position(), event->modifiers());
}

void WaveformStrip::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_drag || event->button() != Qt::LeftButton)
        return;
    if (m_dragging)
        dragTo(event->position(), event->modifiers());
    else
        emit seekRequested(m_view.frameAt(m_pressAt.x()));
    m_drag.reset();
    m_dragging = false;
}

void WaveformStrip::dragTo(const QPointF& at, Qt::KeyboardModifiers modifiers) {
    waveform::OnsetFinder snap;
    if (modifiers & Qt::ShiftModifier)
        snap = [this](std::int64_t frame) {
            return waveform::NearestOnset(m_loader.peaks(), frame, waveform::kSnapFrames);
        };
    const waveform::LoopRegionFrames region = m_drag->moveTo(m_view.frameAt(at.x()), snap);
    if (region != m_region)
        emit regionDragged(region.start, region.end);
}

void WaveformStrip::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    m_view.showWhole();
    viewChanged();
}

void WaveformStrip::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    if (delta.y() != 0 && !(event->modifiers() & Qt::ShiftModifier))
        m_view.zoom(event->position().x(), delta.y() / 120.0);
    else
        m_view.scrollBy(-(delta.x() != 0 ? delta.x() : delta.y()) / 120.0 * width() / 8.0);
    viewChanged();
    event->accept();
}

} // namespace brivano::app
