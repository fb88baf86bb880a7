/*
 * Turns a press and the following pointer positions into loop regions. The constructor classifies
 * the press once, from the region at press time. moveTo always starts from that saved region, so
 * each call depends only on the pointer's current frame, not on earlier moves. Snapping is applied
 * only through the optional callback.
 */
#include "waveform/LoopDrag.h"

#include <algorithm>
#include <cstdlib>

namespace brivano::waveform {

LoopDrag::LoopDrag(LoopRegionFrames region, std::int64_t lengthFrames, std::int64_t pressFrame,
                   std::int64_t grabFrames)
    : m_region(region), m_length(std::max<std::int64_t>(lengthFrames, 1)),
      m_press(std::clamp<std::int64_t>(pressFrame, 0, m_length)) {
    const bool hasRegion = region.end > region.start;
    const std::int64_t toStart = std::llabs(m_press - region.start);
    const std::int64_t toEnd = std::llabs(m_press - region.end);
    // The edges are tested first, so a press just inside the region grabs an edge, and a tie goes
    // to the start. With region 1000 to 5000 and a grab of 100, a press at 4950 takes the end
    // edge, and a press at 3000 moves the whole region.
    if (hasRegion && std::min(toStart, toEnd) <= grabFrames)
        m_kind = toStart <= toEnd ? DragKind::StartEdge : DragKind::EndEdge;
    else if (hasRegion && m_press > region.start && m_press < region.end)
        m_kind = DragKind::Whole;
    else
        m_kind = DragKind::NewRegion;
}

std::int64_t LoopDrag::snapped(std::int64_t frame, const OnsetFinder& snap) const {
    if (!snap)
        return frame;
    const std::optional<std::int64_t> onset = snap(frame);
    // An onset the callback returns farther than kSnapFrames away is ignored.
    return onset && std::llabs(*onset - frame) <= kSnapFrames ? *onset : frame;
}

LoopRegionFrames LoopDrag::moveTo(std::int64_t frame, const OnsetFinder& snap) const {
    const std::int64_t at = std::clamp<std::int64_t>(frame, 0, m_length);
    LoopRegionFrames r = m_region;
    switch (m_kind) {
    case DragKind::StartEdge:
        // The start stays before the end; the end does not move.
        r.start = std::clamp<std::int64_t>(snapped(at, snap), 0, r.end - 1);
        break;
    case DragKind::EndEdge:
        // The upper bound is at least start + 1, which keeps clamp's lower bound no greater than
        // its upper bound even when the start sits at the file's end.
        r.end = std::clamp<std::int64_t>(snapped(at, snap), r.start + 1,
                                         std::max(m_length, r.start + 1));
        break;
    case DragKind::Whole: {
        const std::int64_t span = r.end - r.start;
        // The start moves by the pointer's offset from the press. With region 1000 to 3000, a
        // press at 2000 and the pointer at 2500, the region becomes 1500 to 3500. In a file of
        // 3200 frames, the clamp turns it into 1200 to 3200.
        std::int64_t start = m_region.start + (at - m_press);
        if (snap) {
            // The start edge leads: it goes to the onset, the end keeps the length.
            start = snapped(start, snap);
        }
        r.start = std::clamp<std::int64_t>(start, 0, std::max<std::int64_t>(0, m_length - span));
        r.end = r.start + span;
        break;
    }
    case DragKind::NewRegion: {
        const std::int64_t moved = snapped(at, snap);
        // The fixed end is the unsnapped press frame; only the moving end snaps.
        const std::int64_t anchor = m_press;
        r.start = std::min(anchor, moved);
        r.end = std::max(anchor, moved);
        // With the press and the pointer both at a length of 8000, the region becomes 7999 to
        // 8000.
        if (r.end == r.start) {
            // A region needs a frame at least; it grows away from the file's end.
            if (r.end < m_length)
                ++r.end;
            else
                --r.start;
        }
        break;
    }
    }
    return r;
}

} // namespace brivano::waveform
