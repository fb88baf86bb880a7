// The transport in the window: the keys by playback state, the play, rewind and loop buttons, the
// position timer with the end pointer and looping, and the cue slider.
#include "app/CueSlider.h"
#include "app/LedDisplay.h"
#include "app/MessagePanel.h"
#include "app/PlayerFixture.h"
#include "app/StatusBar.h"
#include "app/ValueSlider.h"
#include "common/TimeValue.h"
#include "playlist/PlaylistModel.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <memory>

using namespace brivano;
using namespace brivano::testing;
using app::TfrmMain;
using audio::PlaybackState;
using test::AudioFormat;

namespace {

constexpr double kFrameSeconds = 1.0 / audio::kSampleRate;

class TransportTest : public PlayerFixture {
protected:
    void expectLook(bool pressed, const char* panel, const std::string& label) {
        EXPECT_EQ(window().btnPlay->isChecked(), pressed) << label;
        EXPECT_EQ(window().btnPlay->text(), pressed ? " Stop" : " Play") << label;
        EXPECT_EQ(window().sb->panelText(app::kPanelTransport), panel) << label;
    }

    bool noAudioShown() {
        return window().msgbox->isVisible() && window().msgbox->toPlainText() == "No Audio";
    }
};

TEST_F(TransportTest, KeysActByThePlaybackState) {
    enum class From { Stopped, Playing, Paused };
    const struct {
        From from;
        Qt::Key key;
        PlaybackState after;
        double position; // seconds heard next, from 5 s played (0 when stopped)
        bool pressed;
        const char* panel;
    } cases[] = {
        {From::Stopped, Qt::Key_Space, PlaybackState::Playing, 0, true, "<spacebar> Stop Audio"},
        {From::Stopped, Qt::Key_Return, PlaybackState::Playing, 0, true, "<spacebar> Stop Audio"},
        {From::Stopped, Qt::Key_Left, PlaybackState::Playing, 0, true, "<spacebar> Stop Audio"},
        {From::Stopped, Qt::Key_Right, PlaybackState::Playing, 0, true, "<spacebar> Stop Audio"},
        {From::Playing, Qt::Key_Space, PlaybackState::Paused, 5, false,
         "<spacebar> Continue Audio"},
        {From::Playing, Qt::Key_Return, PlaybackState::Playing, 0, true, "<spacebar> Stop Audio"},
        {From::Playing, Qt::Key_Enter, PlaybackState::Playing, 0, true, "<spacebar> Stop Audio"},
        {From::Playing, Qt::Key_Left, PlaybackState::Playing, 2, true, "<spacebar> Stop Audio"},
        {From::Playing, Qt::Key_Right, PlaybackState::Playing, 8, true, "<spacebar> Stop Audio"},
        {From::Paused, Qt::Key_Space, PlaybackState::Playing, 5, true, "<spacebar> Stop Audio"},
        {From::Paused, Qt::Key_Return, PlaybackState::Playing, 5, true, "<spacebar> Stop Audio"},
        {From::Paused, Qt::Key_Left, PlaybackState::Playing, 5, true, "<spacebar> Stop Audio"},
        {From::Paused, Qt::Key_Right, PlaybackState::Playing, 5, true, "<spacebar> Stop Audio"},
    };
    for (const auto& c : cases) {
        const std::string label =
            keyName(c.key) + " from state " + std::to_string(static_cast<int>(c.from));
        TfrmMain& w = loaded();
        if (c.from != From::Stopped) {
            releaseKey(Qt::Key_Space);
            advance(5.0);
            tickPosition(); // the cue slider follows the position
            ASSERT_EQ(w.hspositionScratch->value(), 5) << label;
        }
        if (c.from == From::Paused)
            releaseKey(Qt::Key_Space);

        releaseKey(c.key);
        EXPECT_EQ(state(), c.after) << label;
        EXPECT_NEAR(positionSeconds(), c.position, 0.01) << label;
        expectLook(c.pressed, c.panel, label);
        EXPECT_FALSE(noAudioShown()) << label;
        destroyWindow();
    }
}

TEST_F(TransportTest, WithoutAPlaylistSelectionTheTransportKeysOnlySayNoAudio) {
    TfrmMain& w = showPlayer();
    w.LoadAudio(toneFile(AudioFormat::Wav, 10.0));
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Left, Qt::Key_Right}) {
        releaseKey(key);
        EXPECT_EQ(state(), PlaybackState::Stopped) << keyName(key);
        EXPECT_TRUE(noAudioShown()) << keyName(key);
        ASSERT_NE(app::PendingMsgBoxTimer(), nullptr);
        EXPECT_EQ(app::PendingMsgBoxTimer()->interval(), 1000);
        app::HideMsgBox(w.msgbox);
    }
    expectLook(false, "<spacebar> Start Audio", "stopped");

    // Also while a file plays: it goes on.
    selectPlaylistEntry();
    releaseKey(Qt::Key_Space);
    advance(1.0);
    w.playlistEntries->clear(); // the list has no current row
    releaseKey(Qt::Key_Space);
    EXPECT_TRUE(noAudioShown());
    EXPECT_EQ(state(), PlaybackState::Playing);
    expectLook(true, "<spacebar> Stop Audio", "playing");

    // The Play button asks the same, and keeps its look when it says no.
    app::HideMsgBox(w.msgbox);
    QTest::mouseClick(w.btnPlay, Qt::LeftButton);
    EXPECT_TRUE(noAudioShown());
    EXPECT_EQ(state(), PlaybackState::Playing);
    expectLook(true, "<spacebar> Stop Audio", "play button");
}

TEST_F(TransportTest, ThePlayButtonActsAsTheSpaceBar) {
    TfrmMain& w = loaded();
    QTest::mouseClick(w.btnPlay, Qt::LeftButton);
    EXPECT_EQ(state(), PlaybackState::Playing);
    expectLook(true, "<spacebar> Stop Audio", "first click");
    QTest::mouseClick(w.btnPlay, Qt::LeftButton);
    EXPECT_EQ(state(), PlaybackState::Paused);
    expectLook(false, "<spacebar> Continue Audio", "second click");
    EXPECT_NE(QApplication::focusWidget(), w.btnPlay) << "the keys stay where they were";
}

TEST_F(TransportTest, KeysInTheTwoEditFieldsAreTypingAndNothingElse) {
    TfrmMain& w = loaded();
    w.tbTempo->setPosition(-30);
    w.tbPitch->setPosition(2);
    for (QLineEdit* edit : {w.edtSearchAudio, w.edtPresetName}) {
        const std::string label = edit->objectName().toStdString();
        edit->setFocus();
        ASSERT_EQ(w.focusWidget(), edit);
        for (Qt::Key key :
             {Qt::Key_Space, Qt::Key_Return, Qt::Key_Left, Qt::Key_Right, Qt::Key_T, Qt::Key_P})
            QTest::keyClick(edit, key);
        // The letters are typed as letters.
        edit->clear();
        QTest::keyClicks(edit, "tp");
        EXPECT_EQ(edit->text(), "tp") << label;
        EXPECT_EQ(state(), PlaybackState::Stopped) << label;
        EXPECT_EQ(w.tbTempo->position(), -30) << label;
        EXPECT_EQ(w.tbPitch->position(), 2) << label;
        EXPECT_FALSE(noAudioShown()) << label;
        expectLook(false, "<spacebar> Start Audio", label);
    }
}

TEST_F(TransportTest, HeldModifierKeysDoNotMatter) {
    TfrmMain& w = loaded();
    w.lbPlayList->setFocus();
    w.tbTempo->setPosition(-30);
    releaseKey(Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(w.tbTempo->position(), 0);
    releaseKey(Qt::Key_T, Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_EQ(w.tbTempo->position(), -30);
    w.tbPitch->setPosition(2);
    releaseKey(Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(w.tbPitch->position(), 0);
    releaseKey(Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(state(), PlaybackState::Playing);
}

// Every release key of the window, pressed and released as the keyboard does with the focus in
// each kind of control that takes it. The lists' own selection stays where it was.
TEST_F(TransportTest, EveryReleaseKeyActsWhereverTheFocusIs) {
    TfrmMain& w = loaded();
    w.lbPresets->setCurrentRow(3);
    const struct {
        const char* name;
        QWidget* widget;
    } places[] = {{"playlist", w.lbPlayList},
                  {"preset list", w.lbPresets},
                  {"volume", w.tbVolume},
                  {"window", &w}};
    for (const auto& place : places) {
        SCOPED_TRACE(place.name);
        w.SetStopButton();
        w.tbTempo->setPosition(-30);
        w.tbPitch->setPosition(2);
        place.widget->setFocus();
        if (place.widget != &w) {
            ASSERT_EQ(QApplication::focusWidget(), place.widget);
        }
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &w;
        const QModelIndex playlistEntry = w.lbPlayList->currentIndex();

        QTest::keyClick(target, Qt::Key_Space);
        EXPECT_EQ(state(), PlaybackState::Playing);
        advance(5.0);
        tickPosition();
        const int cue = w.hspositionScratch->value();
        ASSERT_GT(cue, 0);
        QTest::keyClick(target, Qt::Key_Right);
        EXPECT_NEAR(positionSeconds(), cue + 3.0, 0.01);
        QTest::keyClick(target, Qt::Key_Left);
        EXPECT_NEAR(positionSeconds(), cue, 0.01) << "one step back, once";

        QTest::keyClick(target, Qt::Key_T);
        EXPECT_EQ(w.tbTempo->position(), 0);
        QTest::keyClick(target, Qt::Key_T);
        EXPECT_EQ(w.tbTempo->position(), -30);
        QTest::keyClick(target, Qt::Key_P);
        EXPECT_EQ(w.tbPitch->position(), 0);
        QTest::keyClick(target, Qt::Key_P);
        EXPECT_EQ(w.tbPitch->position(), 2);

        // (In the preset list Enter also applies the selected preset.)
        QTest::keyClick(target, Qt::Key_Return);
        EXPECT_NEAR(positionSeconds(), 0.0, 0.01);
        EXPECT_EQ(state(), PlaybackState::Playing);

        QTest::keyClick(target, Qt::Key_Space);
        EXPECT_EQ(state(), PlaybackState::Paused);
        EXPECT_EQ(w.lbPlayList->currentIndex(), playlistEntry);
        EXPECT_EQ(w.lbPresets->currentRow(), 3);
    }
}

TEST_F(TransportTest, TheWindowSeesAReleaseOnceWhereverTheFocusIs) {
    TfrmMain& w = loaded();
    releaseKey(Qt::Key_Space);
    // Each control passes an unused release on to its parents; the window acts on it once, so one
    // Right is one step of 3 seconds.
    for (QWidget* focus : {static_cast<QWidget*>(w.lbPlayList), static_cast<QWidget*>(w.lbPresets),
                           static_cast<QWidget*>(w.tbVolume), static_cast<QWidget*>(&w)}) {
        const std::string label = focus->objectName().toStdString();
        if (focus == &w)
            w.setFocus();
        else
            focus->setFocus();
        w.IsScratchActive = true; // as a drag would
        w.hspositionScratch->setValue(2);
        w.IsScratchActive = false;
        releaseKey(Qt::Key_Right);
        EXPECT_EQ(w.hspositionScratch->value(), 5) << label;
        EXPECT_NEAR(positionSeconds(), 5.0, 0.01) << label;
    }
    // A key held down repeats its press and release; only the real release counts.
    w.tbTempo->setPosition(-30);
    QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_T, Qt::NoModifier, "t", true);
    QApplication::sendEvent(w.focusWidget() ? w.focusWidget() : &w, &repeat);
    EXPECT_EQ(w.tbTempo->position(), -30);
}

TEST_F(TransportTest, ArrowStepsStayWithinTheFile) {
    TfrmMain& w = loaded();
    releaseKey(Qt::Key_Space);
    advance(2.0);
    tickPosition();
    releaseKey(Qt::Key_Left);
    EXPECT_NEAR(positionSeconds(), 0.0, 0.01) << "2 s back from 2 s";
    EXPECT_EQ(w.hspositionScratch->value(), 0);

    w.IsScratchActive = true; // as a drag would
    w.hspositionScratch->setValue(8);
    w.IsScratchActive = false;
    releaseKey(Qt::Key_Right);
    EXPECT_EQ(w.hspositionScratch->value(), 10);
    EXPECT_NEAR(positionSeconds(), 10.0, 0.01) << "to the slider's maximum";
    EXPECT_FALSE(w.IsScratchActive);
}

TEST_F(TransportTest, RewindWithNothingLoadedOnlyChangesTheLook) {
    TfrmMain& w = showPlayer();
    selectPlaylistEntry();
    QTest::mouseClick(w.btnRewind, Qt::LeftButton);
    EXPECT_EQ(w.streamChannel, 0u);
    expectLook(true, "<spacebar> Stop Audio", "rewind");
    EXPECT_TRUE(w.btnRewind->isChecked()) << "keeps its pressed look";
    tickPosition(); // nothing loaded: the tick leaves everything
    expectLook(true, "<spacebar> Stop Audio", "after a tick");
}

TEST_F(TransportTest, RewindRestartsFromTheStartPointerWhenAPresetIsActive) {
    TfrmMain& w = loaded();
    w.chkPresetEnable->setChecked(true);
    w.ledPositionStart->setTime(SecondsToTime(4));
    w.ledPositionEnd->setTime(SecondsToTime(7));
    releaseKey(Qt::Key_Return);
    EXPECT_EQ(state(), PlaybackState::Playing);
    EXPECT_NEAR(positionSeconds(), 4.0, 0.01);
    advance(1.0);
    QTest::mouseClick(w.btnRewind, Qt::LeftButton);
    EXPECT_NEAR(positionSeconds(), 4.0, 0.01);
}

TEST_F(TransportTest, ThePositionTimerFollowsToTheNearestSecond) {
    TfrmMain& w = loaded();
    releaseKey(Qt::Key_Space);
    // Halves go to the even second.
    for (const auto& [played, shown] :
         {std::pair{1.4, 1}, std::pair{0.2, 2} /* 1.6 s */, std::pair{1.3, 3} /* 2.9 s */,
          std::pair{0.6, 4} /* 3.5 s */, std::pair{1.0, 4} /* 4.5 s */}) {
        advance(played);
        tickPosition();
        EXPECT_EQ(w.hspositionScratch->value(), shown);
        EXPECT_EQ(w.ledPosition->text(), QStringLiteral("00:0%1").arg(shown));
    }
    // While the user holds the cue slider the timer leaves it alone.
    w.IsScratchActive = true;
    advance(2.0);
    tickPosition();
    EXPECT_EQ(w.hspositionScratch->value(), 4);
    EXPECT_EQ(w.ledPosition->text(), "00:06") << "6.5 s";
    w.IsScratchActive = false;

    // Paused: nothing moves.
    releaseKey(Qt::Key_Space);
    tickPosition();
    EXPECT_EQ(w.hspositionScratch->value(), 4);
}

TEST_F(TransportTest, PlaybackStopsAtTheEndPointerAndLoopsWithLoopOn) {
    TfrmMain& w = loaded();
    w.chkPresetEnable->setChecked(true);
    w.ledPositionStart->setTime(SecondsToTime(1));
    w.ledPositionEnd->setTime(SecondsToTime(3));
    releaseKey(Qt::Key_Space);
    EXPECT_NEAR(positionSeconds(), 1.0, 0.01) << "from the start pointer";

    advance(1.4); // 2.4 s: rounds to 2
    tickPosition();
    EXPECT_EQ(state(), PlaybackState::Playing);
    advance(0.2); // 2.6 s: rounds to 3, the end pointer
    tickPosition();
    EXPECT_EQ(state(), PlaybackState::Stopped);
    expectLook(true, "<spacebar> Stop Audio", "stopped by the tick");
    tickPosition();
    expectLook(false, "<spacebar> Continue Audio", "the next tick");

    // Space plays the passage again; with Loop on the next tick after the stop restarts it.
    QTest::mouseClick(w.btnRepeat, Qt::LeftButton);
    EXPECT_TRUE(w.IsRepeat);
    releaseKey(Qt::Key_Space);
    EXPECT_NEAR(positionSeconds(), 1.0, 0.01);
    advance(1.6);
    tickPosition();
    EXPECT_EQ(state(), PlaybackState::Stopped);
    tickPosition();
    EXPECT_EQ(state(), PlaybackState::Playing);
    EXPECT_NEAR(positionSeconds(), 1.0, 0.01);
    expectLook(true, "<spacebar> Stop Audio", "looping");

    QTest::mouseClick(w.btnRepeat, Qt::LeftButton);
    EXPECT_FALSE(w.IsRepeat);
}

TEST_F(TransportTest, WithLoopOnAStoppedFileStartsAgainFromTheBeginning) {
    TfrmMain& w = showPlayer();
    QTest::mouseClick(w.btnRepeat, Qt::LeftButton);
    w.LoadAudio(toneFile(AudioFormat::Wav, 2.0));
    tickPosition(); // just loaded, stopped: looping starts it
    EXPECT_EQ(state(), PlaybackState::Playing);
    expectLook(false, "<spacebar> Start Audio", "the tick keeps the look");

    advance(2.5);
    ASSERT_EQ(state(), PlaybackState::Stopped) << "the end of the file";
    tickPosition();
    EXPECT_EQ(state(), PlaybackState::Playing);
    EXPECT_NEAR(positionSeconds(), 0.0, 0.01);
}

TEST_F(TransportTest, TheCueSliderSeeksOnlyWhileTheUserMovesIt) {
    TfrmMain& w = loaded();
    releaseKey(Qt::Key_Space);
    w.TimerPosition->setInterval(100);

    // The timer's own moves never seek.
    w.hspositionScratch->setValue(6);
    EXPECT_NEAR(positionSeconds(), 0.0, kFrameSeconds);

    // A click puts the thumb under the mouse and seeks there.
    const QRect r = w.hspositionScratch->rect();
    QTest::mousePress(w.hspositionScratch, Qt::LeftButton, Qt::NoModifier,
                      QPoint(r.width() * 3 / 4, r.center().y()));
    EXPECT_TRUE(w.IsScratchActive);
    EXPECT_EQ(w.TimerPosition->interval(), 500);
    const int value = w.hspositionScratch->value();
    EXPECT_GE(value, 6);
    EXPECT_LE(value, 9);
    EXPECT_NEAR(positionSeconds(), value, 0.01);

    // Paused, a drag still seeks.
    releaseKey(Qt::Key_Space);
    w.hspositionScratch->setValue(2);
    EXPECT_NEAR(positionSeconds(), 2.0, 0.01);
    EXPECT_EQ(state(), PlaybackState::Paused);

    QTest::mouseRelease(w.hspositionScratch, Qt::LeftButton, Qt::NoModifier,
                        w.hspositionScratch->rect().center());
    EXPECT_FALSE(w.IsScratchActive);
    EXPECT_EQ(w.TimerPosition->interval(), 100) << "until the next press";

    // Paused, the ticks leave the slider and the display as they are.
    const int released = w.hspositionScratch->value();
    tickPosition();
    EXPECT_EQ(w.hspositionScratch->value(), released);
    EXPECT_EQ(w.ledPosition->text(), "00:10") << "still the length shown at the load";
}

TEST_F(TransportTest, APointerPastAnHourIsReadAsItsWholeSeconds) {
    // 75 minutes of near-silence at a low rate: a WAV file states its length exactly.
    TfrmMain& w = showPlayer();
    QTemporaryDir folder;
    const QString file = folder.filePath("long.wav");
    ASSERT_TRUE(test::runProgram("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                                            "anullsrc=r=8000:cl=mono", "-t", "4500.5", "-c:a",
                                            "pcm_u8", file.toStdString()}));
    w.LoadAudio(file);
    EXPECT_EQ(w.hspositionScratch->maximum(), 4500);
    EXPECT_EQ(w.ledPositionEnd->text(), "1:15:00");
    EXPECT_EQ(w.ledPosition->text(), "1:15:00");
    EXPECT_EQ(TimeToSeconds(w.songLength), 4500);

    selectPlaylistEntry();
    w.chkPresetEnable->setChecked(true);
    w.ledPositionStart->setTime(SecondsToTime(62 * 60 + 5));
    releaseKey(Qt::Key_Space);
    EXPECT_NEAR(positionSeconds(), 3725.0, 0.01);
    advance(0.4);
    tickPosition();
    EXPECT_EQ(w.hspositionScratch->value(), 3725);
    EXPECT_EQ(w.ledPosition->text(), "1:02:05");
}

} // namespace
