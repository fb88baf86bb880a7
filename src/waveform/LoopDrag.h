// What a drag on the waveform does to the loop region, without widgets: a press on an edge of the
// region moves that edge, a press inside moves the whole region keeping its length, a press
// outside draws a new region from the press to the pointer. The pointer rules hold at every
// step: the start lies before the end, both within the file. With snapping, a moved edge goes to
// the nearest onset within kSnapFrames, if there is one.
//
// Thread: a plain value; any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace brivano::waveform {

struct LoopRegionFrames {
    std::int64_t start = 0;
    std::int64_t end = 0;
    friend bool operator==(const LoopRegionFrames&, const LoopRegionFrames&) = default;
};

// 50 ms at 44100 Hz.
inline constexpr std::int64_t kSnapFrames = 2205;

enum class DragKind { StartEdge, EndEdge, Whole, NewRegion };

// The onset nearest to a frame within kSnapFrames, or nothing.
using OnsetFinder = std::function<std::optional<std::int64_t>(std::int64_t frame)>;

class LoopDrag {
public:
    // `region`: the pointers when the button went down; `lengthFrames`: the file's length;
    // `grabFrames`: how near an edge a press takes that edge (a few pixels' worth).
    LoopDrag(LoopRegionFrames region, std::int64_t lengthFrames, std::int64_t pressFrame,
             std::int64_t grabFrames);

    DragKind kind() const { return m_kind; }
    // The region with the pointer at `frame`; `snap` (optional) moves a dragged edge to an onset.
    LoopRegionFrames moveTo(std::int64_t frame, const OnsetFinder& snap = {}) const;

private:
    std::int64_t snapped(std::int64_t frame, const OnsetFinder& snap) const;

    LoopRegionFrames m_region;
    std::int64_t m_length;
    std::int64_t m_press;
    DragKind m_kind;
};

} // namespace brivano::waveform
