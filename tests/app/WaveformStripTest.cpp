// The waveform strip in the window: where it sits, that it shows the loaded file, and that a
// click and drags on it reach the session. The drag rules themselves are tested without a window
// (tests/waveform).
#include "app/WaveformStrip.h"
#include "app/Controls.h"
#include "app/PresetsFixture.h"

#include <QImage>
#include <QTest>

namespace brivano::testing {
namespace {

class WaveformStripTest : public PresetsFixture {
protected:
    app::WaveformStrip* strip() {
        return FindControl<app::WaveformStrip>(window(), "waveformStrip");
    }
    QPoint at(double seconds) {
        return {static_cast<int>(std::lround(strip()->view().xOf(framesOf(seconds)))),
                strip()->height() / 2};
    }
    // Columns where the middle row differs from the background near the top: the waveform's
    // ink (whatever shading lies over both).
    int inkedColumns() {
        const QImage image = strip()->grab().toImage();
        int inked = 0;
        for (int x = 0; x < image.width(); ++x)
            inked += image.pixelColor(x, image.height() / 2) != image.pixelColor(x, 2);
        return inked;
    }
};

TEST_F(WaveformStripTest, TheStripLiesAcrossTheWindowAboveTheClientArea) {
    app::TfrmMain& w = start();
    QWidget* const client = FindControl<QWidget>(w, "client");
    ASSERT_TRUE(strip() && client);
    EXPECT_EQ(client->size(), QSize(907, 496)) << "every control keeps its place in it";
    const QRect stripPlace(strip()->mapTo(&w, QPoint(0, 0)), strip()->size());
    const QRect clientPlace(client->mapTo(&w, QPoint(0, 0)), client->size());
    EXPECT_EQ(stripPlace.width(), clientPlace.width());
    EXPECT_EQ(stripPlace.bottom() + 1, clientPlace.top()) << "directly above the client area";
    EXPECT_TRUE(w.rect().contains(stripPlace.united(clientPlace)));
    EXPECT_EQ(w.minimumSize(), w.maximumSize()) << "still a fixed size";
}

TEST_F(WaveformStripTest, ALoadedFileIsDrawnAndDragsAndClicksReachTheSession) {
    app::TfrmMain& w = start();
    EXPECT_EQ(inkedColumns(), 0) << "no file, no waveform";
    w.LoadAudio(toneFile(test::AudioFormat::Wav, 10.0));
    // The overview comes from the background: the strip fills with the steady tone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return inkedColumns() > 800; }, 10000));

    practice::PracticeSession& session = w.session();
    const double pixel = strip()->view().framesPerPixel();
    // The start edge dragged from the file's start to 3.5 s; the displays follow.
    QTest::mousePress(strip(), Qt::LeftButton, {}, at(0.0));
    QTest::mouseMove(strip(), at(1.5));
    QTest::mouseMove(strip(), at(3.5));
    QTest::mouseRelease(strip(), Qt::LeftButton, {}, at(3.5));
    EXPECT_NEAR(double(session.startFrame()), double(framesOf(3.5)), pixel);
    EXPECT_EQ(startText(), "00:03");

    // A drag outside the region draws a new one.
    QTest::mousePress(strip(), Qt::LeftButton, {}, at(1.5));
    QTest::mouseMove(strip(), at(2.0));
    QTest::mouseRelease(strip(), Qt::LeftButton, {}, at(2.5));
    EXPECT_NEAR(double(session.startFrame()), double(framesOf(1.5)), pixel);
    EXPECT_NEAR(double(session.endFrame()), double(framesOf(2.5)), pixel);
    EXPECT_EQ(startText(), "00:01");
    EXPECT_EQ(endText(), "00:03");

    // A click outside the region moves the position there and leaves the region.
    QTest::mouseClick(strip(), Qt::LeftButton, {}, at(7.0));
    EXPECT_NEAR(positionSeconds(), 7.0, 0.05);
    EXPECT_NEAR(double(session.endFrame()), double(framesOf(2.5)), pixel);
}

} // namespace
} // namespace brivano::testing
