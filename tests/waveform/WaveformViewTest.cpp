// The strip's view: zoom around the pointer to its finest, follow the playhead, the whole file.
#include "waveform/WaveformView.h"

#include <gtest/gtest.h>

using namespace brivano::waveform;

namespace {

// One minute at 44100 frames per second: 2,646,000 frames.
constexpr std::int64_t kMinute = 60 * 44100;

// 900 pixels over a minute, which starts out showing the whole file.
WaveformView minuteView() {
    WaveformView view;
    view.setWidth(900);
    view.setLength(kMinute);
    return view;
}

TEST(WaveformView, WheelZoomKeepsTheFrameUnderThePointerAndStopsAtItsFinest) {
    WaveformView view = minuteView();
    ASSERT_TRUE(view.wholeFile());
    const std::int64_t under = view.frameAt(300);
    view.zoom(300, 4);
    EXPECT_LT(view.span(), kMinute);
    // Allows one pixel's worth of frames plus one for rounding.
    EXPECT_NEAR(double(view.frameAt(300)), double(under), view.framesPerPixel() + 1);
    // Far more steps than the finest zoom needs, so this checks that zooming in stops there.
    for (int i = 0; i < 200; ++i)
        view.zoom(300, 1);
    EXPECT_NEAR(view.framesPerPixel(), kFinestFramesPerPixel, 1.0) << "about 5 ms per pixel";
    EXPECT_NEAR(double(view.frameAt(300)), double(under), 2 * kFinestFramesPerPixel);
    for (int i = 0; i < 200; ++i)
        view.zoom(0, -1);
    EXPECT_TRUE(view.wholeFile()) << "zooming out ends at the whole file";
}

TEST(WaveformView, TheViewStaysInsideTheFile) {
    WaveformView view = minuteView();
    view.zoom(900, 10); // zoomed in at the right edge
    EXPECT_EQ(view.first() + view.span(), kMinute);
    // Scrolling by far more than the file's length, either way, is held at the file's ends.
    view.scrollBy(1e9);
    EXPECT_EQ(view.first() + view.span(), kMinute);
    view.scrollBy(-1e9);
    EXPECT_EQ(view.first(), 0);
    // Pixels left of the strip or far right of it map to frame 0 and to the length.
    EXPECT_EQ(view.frameAt(-50), 0);
    EXPECT_EQ(view.frameAt(1e6), kMinute);
}

TEST(WaveformView, ThePlayheadIsFollowedUnlessTheUserScrolled) {
    WaveformView view = minuteView();
    EXPECT_FALSE(view.follow(kMinute / 2)) << "the whole file needs no following";
    view.zoom(0, 8);
    const std::int64_t span = view.span();
    EXPECT_FALSE(view.follow(span / 2)) << "in view";
    // Just past the page's last frame, so the view moves and follow reports true.
    EXPECT_TRUE(view.follow(span + 10)) << "left the view: a new page";
    EXPECT_LE(view.first(), span + 10);
    EXPECT_GT(view.first() + view.span(), span + 10);
    // A user scroll stops the following until showWhole clears it, as the last checks show.
    view.scrollBy(-100);
    EXPECT_FALSE(view.follow(kMinute - 1)) << "the user scrolled: the view stays";
    view.showWhole();
    EXPECT_TRUE(view.wholeFile());
    EXPECT_FALSE(view.userScrolled());
}

TEST(WaveformView, ALengthCorrectedWhileWholeStaysWhole) {
    WaveformView view = minuteView();
    // Shrinking the length of a whole-file view keeps it whole; a zoomed view does not become
    // whole when the length grows.
    view.setLength(kMinute / 2);
    EXPECT_TRUE(view.wholeFile());
    view.zoom(0, 3);
    view.setLength(kMinute);
    EXPECT_FALSE(view.wholeFile()) << "a zoomed view keeps its zoom";
}

} // namespace
