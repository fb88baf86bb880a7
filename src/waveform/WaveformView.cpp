/*
 * Maps frames of the file to pixels of the strip through a window of m_span frames, starting at
 * m_first and spread over m_width pixels. Every change ends in clampView, which keeps the window
 * inside 0..m_length. A span of zero is widened to the whole length.
 */
#include "waveform/WaveformView.h"

#include <algorithm>
#include <cmath>

namespace brivano::waveform {

namespace {
// One wheel notch zooms by this factor.
constexpr double kZoomPerStep = 1.25;
} // namespace

void WaveformView::setLength(std::int64_t frames) {
    // Read before the length changes, because after the change a whole-file view would no longer
    // compare equal to the new length.
    const bool whole = wholeFile();
    m_length = std::max<std::int64_t>(frames, 0);
    if (whole) {
        m_first = 0;
        m_span = m_length;
    }
    clampView();
}

void WaveformView::setWidth(int pixels) {
    m_width = std::max(pixels, 1);
    clampView();
}

double WaveformView::framesPerPixel() const {
    return static_cast<double>(std::max<std::int64_t>(m_span, 1)) / m_width;
}

double WaveformView::xOf(std::int64_t frame) const {
    return static_cast<double>(frame - m_first) / framesPerPixel();
}

std::int64_t WaveformView::frameAt(double x) const {
    const auto frame = m_first + static_cast<std::int64_t>(std::floor(x * framesPerPixel()));
    return std::clamp<std::int64_t>(frame, 0, m_length);
}

void WaveformView::zoom(double x, double steps) {
    if (m_length <= 0)
        return;
    // The anchor is taken with the old scale and m_first is recomputed with the new one, so the
    // frame under x stays under x.
    const double anchor = m_first + x * framesPerPixel();
    // For example, 1000 pixels allow no fewer than 220,500 frames. The min with m_length keeps the
    // lower bound of the clamp from exceeding its upper bound on a short file.
    const double finest = kFinestFramesPerPixel * m_width;
    const double span =
        std::clamp(m_span / std::pow(kZoomPerStep, steps),
                   std::min(finest, static_cast<double>(m_length)), static_cast<double>(m_length));
    m_span = std::max<std::int64_t>(1, std::llround(span));
    m_first = std::llround(anchor - x * framesPerPixel());
    clampView();
}

void WaveformView::scrollBy(double pixels) {
    m_first += std::llround(pixels * framesPerPixel());
    m_userScrolled = true;
    clampView();
}

bool WaveformView::follow(std::int64_t playhead) {
    if (m_userScrolled || wholeFile() || (playhead >= m_first && playhead < m_first + m_span))
        return false;
    const std::int64_t before = m_first;
    // A page at a time: the playhead starts again a little in from the left.
    m_first = playhead - m_span / 20;
    clampView();
    return m_first != before;
}

void WaveformView::showWhole() {
    m_first = 0;
    m_span = m_length;
    m_userScrolled = false;
}

void WaveformView::clampView() {
    m_span = std::clamp<std::int64_t>(m_span, 0, m_length);
    if (m_span == 0)
        m_span = m_length;
    // Keeps the window entirely within the file; the last possible start is m_length − m_span.
    m_first = std::clamp<std::int64_t>(m_first, 0, m_length - m_span);
}

} // namespace brivano::waveform
