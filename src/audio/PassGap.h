// The heard time before a pass of a loop routine: a silent pause, then a count-in of clicks one
// beat apart, the first accented, the last one beat before the passage's first frame. It is made
// on the output side, after the tempo stage, so that neither the pause nor the clicks follow the
// tempo.
//
// Thread: the output callback only (construction on the GUI thread).
#pragma once

#include "audio/AudioEngine.h"

#include <array>
#include <cstdint>

namespace brivano::audio {

class PassGap {
public:
    // 10 ms: short enough for a beat of 300 bpm, long enough to be heard as a tick with a pitch.
    static constexpr int kClickFrames = 441;

    PassGap();

    // The gap before a pass: `withPause` adds the routine's pause, `withCountIn` its clicks.
    static std::int64_t lengthOf(const LoopRoutine& routine, bool withPause, bool withCountIn);
    // Starts a gap (a gap of length 0 is none).
    void start(const LoopRoutine& routine, bool withPause, bool withCountIn);
    void cancel() { m_left = 0; }
    std::int64_t left() const { return m_left; }
    // Writes the next `frames` frames of the gap (at most left()) into interleaved stereo `out`.
    void write(float* out, int frames);

private:
    std::array<float, kClickFrames> m_accent{};
    std::array<float, kClickFrames> m_beat{};
    std::int64_t m_left = 0;
    std::int64_t m_done = 0;
    std::int64_t m_firstClick = 0;
    std::int64_t m_interval = 0;
    int m_clicks = 0;
};

} // namespace brivano::audio
