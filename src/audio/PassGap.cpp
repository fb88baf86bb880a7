/*
 * Produces the frames of a pass gap as stereo output: the constructor precomputes the two click
 * shapes, start() sets the gap's length and click timing, and write() is then called repeatedly,
 * each call writing silence with the overlapping parts of the clicks mixed in, until left()
 * reaches zero.
 */
#include "audio/PassGap.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brivano::audio {

namespace {

void makeClick(std::array<float, PassGap::kClickFrames>& click, double hz, double level) {
    // A decaying tone that starts at its full level on the beat's first frame, so that the beat
    // is heard exactly there.
    constexpr double kDecayFrames = PassGap::kClickFrames / 5.0;
    for (int i = 0; i < PassGap::kClickFrames; ++i) {
        const double phase = 2.0 * std::numbers::pi * hz * i / kSampleRate;
        click[static_cast<std::size_t>(i)] =
            static_cast<float>(level * std::exp(-i / kDecayFrames) * std::cos(phase));
    }
}

} // namespace

PassGap::PassGap() {
    makeClick(m_accent, 1760.0, 0.7);
    makeClick(m_beat, 880.0, 0.45);
}

std::int64_t PassGap::lengthOf(const LoopRoutine& routine, bool withPause, bool withCountIn) {
    return (withPause ? routine.pauseFrames : 0) +
           (withCountIn ? routine.clicks * routine.clickIntervalFrames : 0);
}

void PassGap::start(const LoopRoutine& routine, bool withPause, bool withCountIn) {
    m_left = lengthOf(routine, withPause, withCountIn);
    m_done = 0;
    // Clicks begin after the pause, so without it the first click lands on the gap's first frame.
    m_firstClick = withPause ? routine.pauseFrames : 0;
    m_clicks = withCountIn ? routine.clicks : 0;
    m_interval = routine.clickIntervalFrames;
}

void PassGap::write(float* out, int frames) {
    const std::int64_t n = std::min<std::int64_t>(frames, m_left);
    std::fill(out, out + n * kChannels, 0.0f);
    for (int c = 0; c < m_clicks; ++c) {
        const std::int64_t onset = m_firstClick + c * m_interval;
        // Only the part of each click inside this call's span [m_done, m_done + n) is mixed; e.g.
        // onset 1000, m_done 1200 and n 512 give frames 1200 to 1440, click samples 200 to 440.
        const std::int64_t from = std::max(onset, m_done);
        const std::int64_t to = std::min(onset + kClickFrames, m_done + n);
        const auto& click = c == 0 ? m_accent : m_beat;
        for (std::int64_t f = from; f < to; ++f) {
            const float v = click[static_cast<std::size_t>(f - onset)];
            out[(f - m_done) * kChannels] += v;
            out[(f - m_done) * kChannels + 1] += v;
        }
    }
    m_done += n;
    m_left -= n;
}

} // namespace brivano::audio
