// Which part of the file the strip shows: a window of frames spread over its width, zoomed around
// the mouse pointer by the wheel down to kFinestFramesPerPixel, scrolled by the user or following
// the playhead, and back to the whole file on request.
//
// Thread: a plain value; any thread.
#pragma once

#include <cstdint>

namespace brivano::waveform {

// About 5 ms per pixel at 44100 Hz.
inline constexpr double kFinestFramesPerPixel = 220.5;

class WaveformView {
public:
    // Shows the whole file again when the length changes while it was shown whole.
    void setLength(std::int64_t frames);
    void setWidth(int pixels);
    std::int64_t length() const { return m_length; }

    std::int64_t first() const { return m_first; }
    std::int64_t span() const { return m_span; }
    bool wholeFile() const { return m_first == 0 && m_span == m_length; }
    bool userScrolled() const { return m_userScrolled; }

    double framesPerPixel() const;
    double xOf(std::int64_t frame) const;
    std::int64_t frameAt(double x) const;

    // Zooms in (`steps` > 0) or out keeping the frame under `x` under it.
    void zoom(double x, double steps);
    // Scrolls by pixels; the view then no longer follows the playhead until showWhole().
    void scrollBy(double pixels);
    // While playing: keeps the playhead in view by turning a page when it leaves the view.
    // Returns true when the view moved.
    bool follow(std::int64_t playhead);
    void showWhole();

private:
    void clampView();

    std::int64_t m_length = 0;
    int m_width = 1;
    std::int64_t m_first = 0;
    std::int64_t m_span = 0;
    bool m_userScrolled = false;
};

} // namespace brivano::waveform
