// The loop pointers in the window: "Set Start" and "Set End" with their checks and the rounding of
// the position, the four nudges at their bounds, the display colours, and pointers of an hour or
// more.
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

constexpr double kSongSeconds = 90.0;

class LoopPointsTest : public PresetsFixture {
protected:
    app::TfrmMain& startWithSong(double seconds = kSongSeconds) {
        app::TfrmMain& w = start();
        w.LoadAudio(silentFile(seconds));
        return w;
    }

    // The displays are the pointers' only home, so writing them sets the pointers.
    void setPointers(std::int64_t start, std::int64_t end) {
        window().ledPositionStart->setTime(SecondsToTime(static_cast<std::uint32_t>(start)));
        window().ledPositionEnd->setTime(SecondsToTime(static_cast<std::uint32_t>(end)));
        window().ledPositionStart->setDigitColor(app::kLedGreen);
        window().ledPositionEnd->setDigitColor(app::kLedGreen);
    }
};

TEST_F(LoopPointsTest, SetStartAndSetEndKeepTheStartBeforeTheEnd) {
    app::TfrmMain& w = startWithSong();
    const QString startRefused = "Start Audio position greater\nthan End Audio position";
    const QString endRefused = "End Audio Position smaller\nthan Start Audio Position";
    struct Case {
        const char* what;
        QPushButton* button;
        double position;
        const char* start;
        const char* end;
        QString message;
    };
    const Case cases[] = {
        {"Set Start at exactly the end", w.btnStartPosition, 20.0, "00:10", "00:20", startRefused},
        {"Set Start rounding onto the end", w.btnStartPosition, 19.5, "00:10", "00:20",
         startRefused},
        {"Set Start below the end", w.btnStartPosition, 18.5, "00:18", "00:20", ""},
        {"Set End at exactly the start", w.btnEndPosition, 10.0, "00:10", "00:10", ""},
        {"Set End rounding onto the start", w.btnEndPosition, 9.5, "00:10", "00:10", ""},
        {"Set End before the start", w.btnEndPosition, 9.4, "00:10", "00:20", endRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setPointers(10, 20);
        w.msgbox->hide();
        setPosition(c.position);
        c.button->click();
        EXPECT_EQ(startText(), c.start);
        EXPECT_EQ(endText(), c.end);
        EXPECT_EQ(shownMessage(), c.message);
        const bool accepted = c.message.isEmpty();
        app::LedDisplay* changed =
            c.button == w.btnStartPosition ? w.ledPositionStart : w.ledPositionEnd;
        EXPECT_EQ(changed->digitColor() == app::kLedRed, accepted);
        EXPECT_DOUBLE_EQ(positionSeconds(), c.position) << "setting a pointer never seeks";
    }
}

TEST_F(LoopPointsTest, SetStartTakesTheNearestSecondAHalfGoingToTheEvenOne) {
    app::TfrmMain& w = startWithSong();
    for (auto [position, shown] : {std::pair{72.5, "01:12"}, std::pair{73.5, "01:14"},
                                   std::pair{72.49, "01:12"}, std::pair{72.51, "01:13"}}) {
        setPointers(0, 90);
        setPosition(position);
        w.btnStartPosition->click();
        EXPECT_EQ(startText(), shown) << position;
    }
}

TEST_F(LoopPointsTest, NudgesMoveOneSecondWithinTheirBoundsAndTakeThePositionAlong) {
    app::TfrmMain& w = startWithSong();
    struct Case {
        const char* what;
        QPushButton* button;
        std::int64_t start, end;
        std::int64_t newStart, newEnd; // equal to start/end when refused
    };
    const Case cases[] = {
        {"start - at 00:00", w.btnStartMin, 0, 20, 0, 20},
        {"start -", w.btnStartMin, 5, 20, 4, 20},
        {"start + one below the end", w.btnStartPlus, 19, 20, 19, 20},
        {"start +", w.btnStartPlus, 18, 20, 19, 20},
        {"end - one above the start", w.btnEndMin, 10, 11, 10, 11},
        {"end -", w.btnEndMin, 10, 12, 10, 11},
        {"end + at the song length", w.btnEndPlus, 0, 90, 0, 90},
        {"end + one below the song length", w.btnEndPlus, 0, 89, 0, 89},
        {"end +", w.btnEndPlus, 0, 88, 0, 89},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setPointers(c.start, c.end);
        setPosition(50.0);
        w.msgbox->hide();
        c.button->click();
        EXPECT_EQ(startText(), FormatClock(c.newStart));
        EXPECT_EQ(endText(), FormatClock(c.newEnd));
        const bool startMoved = c.newStart != c.start;
        const bool endMoved = c.newEnd != c.end;
        EXPECT_EQ(w.ledPositionStart->digitColor(), startMoved ? app::kLedRed : app::kLedGreen);
        EXPECT_EQ(w.ledPositionEnd->digitColor(), endMoved ? app::kLedRed : app::kLedGreen);
        const double expected = startMoved ? c.newStart : endMoved ? c.newEnd : 50.0;
        EXPECT_DOUBLE_EQ(positionSeconds(), expected);
        EXPECT_TRUE(shownMessage().isEmpty()) << "a refused nudge is silent";
    }
}

TEST_F(LoopPointsTest, SetEndFromThePresetListSwitchesTheLoopOff) {
    app::TfrmMain& w = startWithSong();
    w.lbPresets->setFocus();
    ASSERT_EQ(w.ledPositionStart->digitColor(), app::kLedGreen);
    w.chkPresetEnable->setChecked(true);
    setPosition(30.0);
    w.btnEndPosition->click();
    EXPECT_FALSE(w.chkPresetEnable->isChecked());
    EXPECT_EQ(w.ledPositionStart->digitColor(), app::kLedGrey);
    EXPECT_EQ(w.ledPositionEnd->digitColor(), app::kLedRed);
    EXPECT_EQ(endText(), "00:30");
    EXPECT_TRUE(w.lbPlayList->hasFocus());
}

TEST_F(LoopPointsTest, BeforeAnyLoadTheSixButtonsDoNothing) {
    app::TfrmMain& w = start();
    for (QPushButton* button : {w.btnStartPosition, w.btnStartMin, w.btnStartPlus, w.btnEndPosition,
                                w.btnEndMin, w.btnEndPlus})
        button->click();
    EXPECT_EQ(startText(), "00:00");
    EXPECT_EQ(endText(), "00:00");
    EXPECT_EQ(w.ledPositionStart->digitColor(), app::kLedGrey);
    EXPECT_EQ(w.ledPositionEnd->digitColor(), app::kLedGrey);
    EXPECT_TRUE(shownMessage().isEmpty());
}

TEST_F(LoopPointsTest, PointersOfAnHourOrMoreMoveThePositionByTheirTotalSeconds) {
    app::TfrmMain& w = start();
    const QString song = silentFile(3730.0); // 1:02:10
    w.LoadAudio(song);
    ASSERT_EQ(endText(), "1:02:10");
    writeStoredValue(presets::FileFingerprint(song).fingerprint, "preset2", "Coda|62:05|62:08");
    w.LoadAudio(song);

    clickPreset(1);
    EXPECT_EQ(startText(), "1:02:05");
    EXPECT_DOUBLE_EQ(positionSeconds(), 3725.0);
    w.btnStartPlus->click();
    EXPECT_DOUBLE_EQ(positionSeconds(), 3726.0);
    w.btnEndPlus->click();
    EXPECT_DOUBLE_EQ(positionSeconds(), 3729.0);

    w.btnStorePreset->click();
    EXPECT_EQ(w.presetList.at(1), "Coda|62:06|62:09");
}

} // namespace
} // namespace brivano::testing
