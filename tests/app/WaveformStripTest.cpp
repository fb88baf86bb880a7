// The waveform strip in the window: where it sits, that it shows the loaded file, and that a
// click and drags on it reach the session. The drag rules themselves are tested without a window
// (tests/waveform).
#include "app/WaveformStrip.h"
#include "app/Controls.h"
#include "app/PresetsFixture.h"

#include "audio/AudioEngine.h"
#include "waveform/Peaks.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTemporaryDir>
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
    // One pixel for each of the strip's own on any screen's pixel density (the nearest of its
    // device pixels).
    QImage logical(const QImage& image) {
        return image.scaled(strip()->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
    // The strip as grab() paints it afresh.
    QImage picture() { return logical(strip()->grab().toImage()); }
    static bool inked(const QImage& image, int x) {
        return image.pixelColor(x, image.height() / 2) != image.pixelColor(x, 2);
    }
    int inkedColumns() {
        const QImage image = picture();
        int count = 0;
        for (int x = 0; x < image.width(); ++x)
            count += inked(image, x);
        return count;
    }
    // Loads `file` and waits until the strip shows its overview to the end (the strip fills
    // from the left).
    void loadWhole(app::TfrmMain& w, const QString& file) {
        w.LoadAudio(file);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return inked(picture(), strip()->width() - 10); }, 10000));
    }
    // The strip as the screen shows it: what its paint events left in the window's backing
    // store, partial repaints included. (At a pixel density other than 1 the offscreen
    // platform's grabWindow() returns only part of the window; the tests run at 1.)
    QImage onScreen() {
        QWidget* const top = strip()->window();
        const QPoint origin = strip()->mapTo(top, QPoint(0, 0));
        return logical(top->screen()
                           ->grabWindow(top->winId(), origin.x(), origin.y(), strip()->width(),
                                        strip()->height())
                           .toImage());
    }
    void dragWithMouse(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers) {
        QTest::mousePress(strip(), Qt::LeftButton, modifiers, from);
        // QTest::mouseMove() sends no modifiers; a hand holding Shift would.
        QTest::mouseEvent(QTest::MouseMove, strip(), Qt::NoButton, modifiers, (from + to) / 2);
        QTest::mouseEvent(QTest::MouseMove, strip(), Qt::NoButton, modifiers, to);
        QTest::mouseRelease(strip(), Qt::LeftButton, modifiers, to);
    }
};

// Five seconds of silence with 1 kHz bursts from 1.0 to 1.5 s and from 3.0 to 3.5 s: onsets at
// 1.0 and 3.0 s.
QString burstsFile(const QTemporaryDir& folder) {
    const QString file = folder.filePath("bursts.wav");
    const bool made = test::runProgram(
        "ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                   "aevalsrc=0.5*sin(2*PI*1000*t)*(between(t\\,1\\,1.5)+between(t\\,3\\,3.5)):"
                   "s=44100:d=5",
                   "-ac", "2", "-c:a", "pcm_s16le", file.toStdString()});
    return made ? file : QString();
}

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

TEST_F(WaveformStripTest, ShiftWhileDraggingSnapsTheEdgeToTheNearestOnset) {
    QTemporaryDir folder;
    const QString file = burstsFile(folder);
    ASSERT_FALSE(file.isEmpty()) << "ffmpeg could not make the bursts";
    app::TfrmMain& w = start();
    loadWhole(w, file);
    practice::PracticeSession& session = w.session();
    const std::int64_t length = session.lengthFrames();
    ASSERT_NEAR(double(length), double(framesOf(5.0)), 2.0);

    struct Case {
        const char* what;
        double pressAt; // seconds: on the start edge (0) or the end edge (5)
        double dropAt;
        Qt::KeyboardModifiers modifiers;
        double expected; // where the dragged pointer lands
    };
    const Case cases[] = {
        {"start edge, Shift, 30 ms after an onset", 0.0, 1.03, Qt::ShiftModifier, 1.0},
        {"end edge, Shift, 30 ms before an onset", 4.99, 2.97, Qt::ShiftModifier, 3.0},
        {"start edge without Shift", 0.0, 1.03, Qt::NoModifier, 1.03},
        {"start edge, Shift, no onset within 50 ms", 0.0, 1.08, Qt::ShiftModifier, 1.08},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        session.setPointers(0, length);
        const double pixel = strip()->view().framesPerPixel();
        dragWithMouse(at(c.pressAt), at(c.dropAt), c.modifiers);
        const bool movesStart = c.pressAt == 0.0;
        const std::int64_t moved = movesStart ? session.startFrame() : session.endFrame();
        const std::int64_t kept = movesStart ? session.endFrame() : session.startFrame();
        EXPECT_EQ(kept, movesStart ? length : 0) << "the other pointer stays";
        if (c.modifiers & Qt::ShiftModifier && c.expected != c.dropAt)
            // On the overview's resolution: the onset's bucket starts up to one bucket early.
            EXPECT_NEAR(double(moved),
                        double(framesOf(c.expected)) - waveform::kFramesPerBucket / 2.0,
                        waveform::kFramesPerBucket / 2.0);
        else
            EXPECT_NEAR(double(moved), double(framesOf(c.expected)), pixel);
    }
}

TEST_F(WaveformStripTest, ThePictureFollowsThePlayheadTheRegionAndThePalette) {
    app::TfrmMain& w = start();
    loadWhole(w, toneFile(test::AudioFormat::Wav, 10.0));
    practice::PracticeSession& session = w.session();
    const QColor playhead = strip()->palette().color(QPalette::Text);
    const int top = 2; // above the tone's ink

    // The playhead moves by partial repaints, a pixel or two while playing or far on a seek: it
    // shows at its new place and leaves no trail.
    setPosition(2.0);
    tickPosition();
    for (const double seconds : {2.03, 6.0}) {
        SCOPED_TRACE(seconds);
        const int before = strip()->playheadX();
        setPosition(seconds);
        tickPosition();
        const int after = strip()->playheadX();
        ASSERT_GT(after, before);
        ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen().pixelColor(after, top) == playhead; }));
        const QImage screen = onScreen();
        EXPECT_EQ(screen.pixelColor(before, top), screen.pixelColor(before - 5, top)) << "a trail";
    }

    // A new region is drawn at once, the old one gone.
    const QColor shaded = picture().pixelColor(strip()->width() / 2, top);
    session.setPointers(framesOf(1.0), framesOf(3.0));
    const QImage narrowed = picture();
    EXPECT_NE(narrowed.pixelColor(at(8.0).x(), top), shaded) << "outside the region";
    EXPECT_EQ(narrowed.pixelColor(at(2.0).x(), top), shaded) << "inside the region";

    // A new palette repaints the waveform in its colours.
    QPalette dark = strip()->palette();
    dark.setColor(QPalette::Base, QColor(20, 20, 20));
    strip()->setPalette(dark);
    EXPECT_EQ(picture().pixelColor(at(8.0).x(), top), QColor(20, 20, 20));
}

TEST_F(WaveformStripTest, APositionTickThatChangesNothingPaintsNothing) {
    app::TfrmMain& w = start();
    loadWhole(w, toneFile(test::AudioFormat::Wav, 10.0));
    setPosition(4.0);
    tickPosition();
    QCoreApplication::processEvents();

    int paints = 0;
    struct PaintCounter : QObject {
        int& count;
        explicit PaintCounter(int& c) : count(c) {}
        bool eventFilter(QObject*, QEvent* event) override {
            count += event->type() == QEvent::Paint;
            return false;
        }
    } counter(paints);
    strip()->installEventFilter(&counter);
    for (int i = 0; i < 5; ++i) {
        tickPosition();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(paints, 0) << "the same length and position need no new picture";
    setPosition(7.0);
    tickPosition();
    QCoreApplication::processEvents();
    EXPECT_GT(paints, 0) << "a moved playhead does";
    strip()->removeEventFilter(&counter);
}

} // namespace
} // namespace brivano::testing
