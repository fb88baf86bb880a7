// Dragging the loop region on the waveform: which part a press takes, and where the pointers go.
#include "waveform/LoopDrag.h"

#include <gtest/gtest.h>

using namespace brivano::waveform;

namespace {

constexpr std::int64_t kLength = 100000;
constexpr std::int64_t kGrab = 500;
constexpr LoopRegionFrames kRegion{20000, 40000};

TEST(LoopDrag, APressTakesTheNearEdgeTheInsideOrDrawsANewRegion) {
    struct Case {
        std::int64_t press;
        LoopRegionFrames region;
        DragKind kind;
    };
    const Case cases[] = {
        {20000, kRegion, DragKind::StartEdge},
        {19600, kRegion, DragKind::StartEdge},
        {20400, kRegion, DragKind::StartEdge},
        {40000, kRegion, DragKind::EndEdge},
        {40499, kRegion, DragKind::EndEdge},
        {30000, kRegion, DragKind::Whole},
        {10000, kRegion, DragKind::NewRegion},
        {41000, kRegion, DragKind::NewRegion},
        // A region narrower than the grab distance: the nearer edge wins.
        {20100, {20000, 20400}, DragKind::StartEdge},
        {20300, {20000, 20400}, DragKind::EndEdge},
        // No region (zero length): every press draws one.
        {5000, {5000, 5000}, DragKind::NewRegion},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoopDrag(c.region, kLength, c.press, kGrab).kind(), c.kind)
            << "press " << c.press;
}

// A press at `press`, a drag to `to`, and the region it leaves.
struct DragCase {
    const char* name;
    std::int64_t press;
    std::int64_t to;
    LoopRegionFrames expected;
};

TEST(LoopDrag, PointersFollowTheDragWithinThePointerRules) {
    const DragCase cases[] = {
        {"start edge left", 20000, 15000, {15000, 40000}},
        {"start edge right", 20000, 25000, {25000, 40000}},
        {"start edge stops before the end", 20000, 60000, {39999, 40000}},
        {"start edge stops at the file's start", 20000, -900, {0, 40000}},
        {"end edge right", 40000, 45000, {20000, 45000}},
        {"end edge stops after the start", 40000, 100, {20000, 20001}},
        {"end edge stops at the file's end", 40000, 2 * kLength, {20000, kLength}},
        {"whole region keeps its length", 30000, 35000, {25000, 45000}},
        {"whole region stops at the file's start", 30000, 0, {0, 20000}},
        {"whole region stops at the file's end", 30000, kLength, {80000, kLength}},
        {"new region forwards", 50000, 70000, {50000, 70000}},
        {"new region backwards", 70000, 50000, {50000, 70000}},
        {"new region clamped to the file", 90000, 2 * kLength, {90000, kLength}},
        {"new region not yet moved is a frame long", 50000, 50000, {50000, 50001}},
        {"new region at the file's end grows backwards", kLength, kLength, {kLength - 1, kLength}},
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.name);
        const LoopDrag drag(kRegion, kLength, c.press, kGrab);
        EXPECT_EQ(drag.moveTo(c.to), c.expected);
    }
}

TEST(LoopDrag, ShiftSnapsAnEdgeToANearOnsetOnly) {
    // Onsets at 24000 and 61000; the finder answers within the snap distance only, as the
    // peaks' search does, and the rule itself refuses one farther away.
    const OnsetFinder onsets = [](std::int64_t frame) -> std::optional<std::int64_t> {
        for (std::int64_t onset : {24000, 61000})
            if (std::llabs(onset - frame) <= kSnapFrames + 1000) // a finder too generous
                return onset;
        return std::nullopt;
    };
    const DragCase cases[] = {
        {"start edge snaps", 20000, 23000, {24000, 40000}},
        {"start edge too far to snap", 20000, 21000, {21000, 40000}},
        {"end edge snaps", 40000, 60000, {20000, 61000}},
        {"end edge snaps back inside the region", 40000, 25000, {20000, 24000}},
        {"whole region: the start snaps, the length stays", 30000, 32500, {24000, 44000}},
        {"new region: the moving end snaps", 70000, 62000, {61000, 70000}},
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.name);
        const LoopDrag drag(kRegion, kLength, c.press, kGrab);
        EXPECT_EQ(drag.moveTo(c.to, onsets), c.expected);
    }
}

} // namespace
