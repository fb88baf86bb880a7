// The loop pointers in the window: "Set Start" and "Set End" with their checks and the rounding of
// the position, the four nudges at their bounds, the display colours, and pointers of an hour or
// more.
#include "app/Controls.h"
#include "app/PresetsFixture.h"

#include "app/LedDisplay.h"
#include "common/TimeValue.h"
#include "presets/Fingerprint.h"

#include <QCheckBox>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QTextEdit>

namespace brivano::testing {
namespace {

// The length of the silent song. It is long enough for every pointer these tests set, 30 seconds
// at most.
constexpr double kSongSeconds = 90.0;

class LoopPointsTest : public PresetsFixture {
protected:
    // start() only builds the window. The loop buttons act only once a song is loaded (see the
    // test before any load), so most tests go through this.
    app::TfrmMain& startWithSong(double seconds = kSongSeconds) {
        app::TfrmMain& w = start();
        w.LoadAudio(silentFile(seconds));
        return w;
    }

    // Pointers are set in frames (seconds times kSampleRate). Both displays are then painted
    // green, so each check can see which display a button has turned red.
    void setPointers(std::int64_t start, std::int64_t end) {
        window().session().setPointers(start * audio::kSampleRate, end * audio::kSampleRate);
        FindControl<app::LedDisplay>(window(), "ledPositionStart")->setDigitColor(app::kLedGreen);
        FindControl<app::LedDisplay>(window(), "ledPositionEnd")->setDigitColor(app::kLedGreen);
    }
};

// The rules themselves are the session's (tests/practice); here the buttons reach them, and the
// displays, their colours, tooltips and the messages show the outcome.
TEST_F(LoopPointsTest, SetStartAndSetEndShowTheExactPointOrTheMessage) {
    app::TfrmMain& w = startWithSong();
    auto* const btnStartPosition = FindControl<QPushButton>(w, "btnStartPosition");
    auto* const ledPositionStart = FindControl<app::LedDisplay>(w, "ledPositionStart");
    auto* const ledPositionEnd = FindControl<app::LedDisplay>(w, "ledPositionEnd");
    auto* const msgbox = FindControl<QTextEdit>(w, "msgbox");
    auto* const btnEndPosition = FindControl<QPushButton>(w, "btnEndPosition");
    // Start at 10 s and end at 20 s.
    setPointers(10, 20);
    setPosition(12.3456);
    btnStartPosition->click();
    // 12.3456 s shows as 00:12 on the display, while the tooltip keeps the milliseconds rounded to
    // 12.346.
    EXPECT_EQ(startText(), "00:12") << "the whole second the preset keeps";
    EXPECT_EQ(ledPositionStart->toolTip(), "00:12.346");
    EXPECT_EQ(ledPositionStart->digitColor(), app::kLedRed);
    EXPECT_EQ(ledPositionEnd->toolTip(), "00:20.000");
    EXPECT_NEAR(positionSeconds(), 12.3456, 1e-5) << "setting a pointer never seeks";

    // The position equals the end here, and a start equal to the end is refused as well: message
    // shown, colour unchanged.
    setPointers(10, 20);
    setPosition(20.0);
    btnStartPosition->click();
    EXPECT_EQ(shownMessage(), "Start Audio position greater\nthan End Audio position");
    EXPECT_EQ(ledPositionStart->digitColor(), app::kLedGreen);
    msgbox->hide();

    // 9.5 s lies before the start at 10 s, so the end is refused and keeps its 00:20.
    setPosition(9.5);
    btnEndPosition->click();
    EXPECT_EQ(shownMessage(), "End Audio Position smaller\nthan Start Audio Position");
    EXPECT_EQ(endText(), "00:20");
    msgbox->hide();
    setPosition(15.25);
    btnEndPosition->click();
    // 15.25 s shows as 00:16, while the start at 12.3456 s above showed 00:12.
    EXPECT_EQ(endText(), "00:16") << "the end's whole second is rounded up";
    EXPECT_EQ(ledPositionEnd->toolTip(), "00:15.250");
    EXPECT_EQ(ledPositionEnd->digitColor(), app::kLedRed);
}

TEST_F(LoopPointsTest, NudgesMoveOneSecondATenthWithShiftAndAHundredthWithCtrl) {
    app::TfrmMain& w = startWithSong();
    auto* const btnStartPlus = FindControl<QPushButton>(w, "btnStartPlus");
    auto* const btnStartMin = FindControl<QPushButton>(w, "btnStartMin");
    auto* const ledPositionStart = FindControl<app::LedDisplay>(w, "ledPositionStart");
    // A plain click moves a pointer by one second, Shift by a tenth, Ctrl by a hundredth. Each
    // case starts again from pointers at 10 s and 20 s.
    const struct {
        QPushButton* button;
        Qt::KeyboardModifiers held;
        double start, end; // seconds after the click
    } cases[] = {
        {btnStartPlus, Qt::NoModifier, 11.0, 20.0},
        {btnStartPlus, Qt::ShiftModifier, 10.1, 20.0},
        {btnStartMin, Qt::ControlModifier, 9.99, 20.0},
        {FindControl<QPushButton>(w, "btnEndMin"), Qt::ShiftModifier, 10.0, 19.9},
        {FindControl<QPushButton>(w, "btnEndPlus"), Qt::ControlModifier, 10.0, 20.01},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button->objectName().toStdString() + " " + std::to_string(c.held));
        setPointers(10, 20);
        QTest::mouseClick(c.button, Qt::LeftButton, c.held);
        EXPECT_EQ(w.session().startFrame(), framesOf(c.start));
        EXPECT_EQ(w.session().endFrame(), framesOf(c.end));
        // The position follows the pointer that moved: the start's new value, or else the end's.
        // Only that pointer's display turns red.
        const bool startMoved = c.start != 10.0;
        EXPECT_DOUBLE_EQ(positionSeconds(), startMoved ? c.start : c.end);
        EXPECT_EQ(ledPositionStart->digitColor(), startMoved ? app::kLedRed : app::kLedGreen);
        EXPECT_EQ(FindControl<app::LedDisplay>(w, "ledPositionEnd")->digitColor(),
                  startMoved ? app::kLedGreen : app::kLedRed);
    }
    // Refused at a bound: silent, nothing changes.
    setPointers(0, 20);
    // The start is at 0, so moving it back would go below the song's beginning.
    btnStartMin->click();
    EXPECT_EQ(w.session().startFrame(), 0);
    EXPECT_EQ(ledPositionStart->digitColor(), app::kLedGreen);
    EXPECT_TRUE(shownMessage().isEmpty());
}

// With focus on the preset list and the preset loop on, Set End switches the loop off. The start
// display turns grey, the end display red, and focus moves to the playlist.
TEST_F(LoopPointsTest, SetEndFromThePresetListSwitchesTheLoopOff) {
    app::TfrmMain& w = startWithSong();
    auto* const ledPositionStart = FindControl<app::LedDisplay>(w, "ledPositionStart");
    FindControl<QListWidget>(w, "lbPresets")->setFocus();
    ASSERT_EQ(ledPositionStart->digitColor(), app::kLedGreen);
    w.session().setPresetLoop(true);
    setPosition(30.0);
    FindControl<QPushButton>(w, "btnEndPosition")->click();
    EXPECT_FALSE(FindControl<QCheckBox>(w, "chkPresetEnable")->isChecked());
    EXPECT_EQ(ledPositionStart->digitColor(), app::kLedGrey);
    EXPECT_EQ(FindControl<app::LedDisplay>(w, "ledPositionEnd")->digitColor(), app::kLedRed);
    EXPECT_EQ(endText(), "00:30");
    EXPECT_TRUE(FindControl<QListView>(w, "lbPlayList")->hasFocus());
}

// With nothing loaded, no click moves a pointer or shows a message, and both displays stay grey at
// 00:00.
TEST_F(LoopPointsTest, BeforeAnyLoadTheSixButtonsDoNothing) {
    app::TfrmMain& w = start();
    for (QPushButton* button :
         {FindControl<QPushButton>(w, "btnStartPosition"),
          FindControl<QPushButton>(w, "btnStartMin"), FindControl<QPushButton>(w, "btnStartPlus"),
          FindControl<QPushButton>(w, "btnEndPosition"), FindControl<QPushButton>(w, "btnEndMin"),
          FindControl<QPushButton>(w, "btnEndPlus")})
        button->click();
    EXPECT_EQ(startText(), "00:00");
    EXPECT_EQ(endText(), "00:00");
    EXPECT_EQ(FindControl<app::LedDisplay>(w, "ledPositionStart")->digitColor(), app::kLedGrey);
    EXPECT_EQ(FindControl<app::LedDisplay>(w, "ledPositionEnd")->digitColor(), app::kLedGrey);
    EXPECT_TRUE(shownMessage().isEmpty());
}

// Presets store pointers as total minutes:seconds. 62:05 is 3725 s and shows as 1:02:05. One start
// nudge gives 3726 s. An end nudge moves the end from 3728 s to 3729 s and the position with it.
// Storing writes 62:06 and 62:09 back, minutes past 59 included.
TEST_F(LoopPointsTest, PointersOfAnHourOrMoreMoveThePositionByTheirTotalSeconds) {
    app::TfrmMain& w = start();
    const QString song = silentFile(3730.0); // 1:02:10
    w.LoadAudio(song);
    ASSERT_EQ(endText(), "1:02:10");
    writeStoredValue(presets::FileFingerprint(song).fingerprint, "preset2", "Coda|62:05|62:08");
    // The song is loaded again so that the preset just written under its fingerprint is read.
    w.LoadAudio(song);

    // Row 1 is the second preset, the one stored as preset2.
    clickPreset(1);
    EXPECT_EQ(startText(), "1:02:05");
    EXPECT_DOUBLE_EQ(positionSeconds(), 3725.0);
    FindControl<QPushButton>(w, "btnStartPlus")->click();
    EXPECT_DOUBLE_EQ(positionSeconds(), 3726.0);
    FindControl<QPushButton>(w, "btnEndPlus")->click();
    EXPECT_DOUBLE_EQ(positionSeconds(), 3729.0);

    FindControl<QPushButton>(w, "btnStorePreset")->click();
    EXPECT_EQ(w.session().presetStrings().at(1), "Coda|62:06|62:09");
    EXPECT_EQ(FindControl<app::LedDisplay>(w, "ledPositionStart")->toolTip(), "1:02:06.000");
}

} // namespace
} // namespace brivano::testing
