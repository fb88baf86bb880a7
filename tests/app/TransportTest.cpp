// The transport in the window: the keys by playback state, the play, rewind and loop buttons, the
// position timer with the end pointer and looping, and the cue slider.
#include "app/Controls.h"
#include "app/CueSlider.h"
#include "app/LedDisplay.h"
#include "app/MessagePanel.h"
#include "app/PlayerFixture.h"
#include "app/StatusBar.h"
#include "app/ValueSlider.h"
#include "audio/EngineTestSupport.h"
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

// One sample frame in seconds, used as the tolerance where the position must not have moved at
// all.
constexpr double kFrameSeconds = 1.0 / audio::kSampleRate;

class TransportTest : public PlayerFixture {
protected:
    // Checks the three visible signs of the transport together: the Play button's checked state,
    // its text (" Stop" while pressed, " Play" otherwise) and the transport panel of the status
    // bar. label names the case in every failure message.
    void expectLook(bool pressed, const char* panel, const std::string& label) {
        const auto* const btnPlay = FindControl<QPushButton>(window(), "btnPlay");
        EXPECT_EQ(btnPlay->isChecked(), pressed) << label;
        EXPECT_EQ(btnPlay->text(), pressed ? " Stop" : " Play") << label;
        EXPECT_EQ(FindControl<app::StatusBar>(window(), "sb")->panelText(app::kPanelTransport),
                  panel)
            << label;
    }

    // True only when the message box is visible and shows exactly "No Audio"; a hidden box that
    // still holds the text counts as false.
    bool noAudioShown() {
        const auto* const msgbox = FindControl<QTextEdit>(window(), "msgbox");
        return msgbox->isVisible() && msgbox->toPlainText() == "No Audio";
    }
};

// Each case builds a fresh loaded window and brings it to its start state. It then releases one
// key and checks the state, the position and the look. destroyWindow ends every round, so no case
// inherits the previous one's stream or focus.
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
    // Worked example for the row {Playing, Key_Left}: Space starts playback, 5 s are played, and
    // Left steps back 3 s, so 2 s is heard next. Right gives 8 s, and Return restarts from 0.
    for (const auto& c : cases) {
        // The start state appears as its enum number in failure messages: 0 stopped, 1 playing, 2
        // paused.
        const std::string label =
            keyName(c.key) + " from state " + std::to_string(static_cast<int>(c.from));
        TfrmMain& w = loaded();
        // Playing and Paused both start with Space and 5 s of playback. The slider check makes
        // sure a position tick has caught up before the key under test is released.
        if (c.from != From::Stopped) {
            releaseKey(Qt::Key_Space);
            advance(5.0);
            tickPosition(); // the cue slider follows the position
            ASSERT_EQ(FindControl<app::CueSlider>(w, "hspositionScratch")->value(), 5) << label;
        }
        // A second Space pauses at 5 s, giving the Paused start state; from there every key in the
        // table resumes at 5 s.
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

// A file is loaded but no playlist entry is selected, so each transport key leaves the player
// stopped and only raises the "No Audio" box.
TEST_F(TransportTest, WithoutAPlaylistSelectionTheTransportKeysOnlySayNoAudio) {
    TfrmMain& w = showPlayer();
    auto* const msgbox = FindControl<QTextEdit>(w, "msgbox");
    w.LoadAudio(toneFile(AudioFormat::Wav, 10.0));
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Left, Qt::Key_Right}) {
        releaseKey(key);
        EXPECT_EQ(state(), PlaybackState::Stopped) << keyName(key);
        EXPECT_TRUE(noAudioShown()) << keyName(key);
        // A one-second timer is pending to hide the box. HideMsgBox hides it by hand so the next
        // key's check starts from a hidden box.
        ASSERT_NE(app::PendingMsgBoxTimer(), nullptr);
        EXPECT_EQ(app::PendingMsgBoxTimer()->interval(), 1000);
        app::HideMsgBox(msgbox);
    }
    expectLook(false, "<spacebar> Start Audio", "stopped");

    // Also while a file plays: it goes on.
    selectPlaylistEntry();
    // With an entry selected, Space starts playback; clearing the model afterwards removes the
    // current row while the stream keeps playing.
    releaseKey(Qt::Key_Space);
    advance(1.0);
    FindControl<playlist::PlaylistModel>(w, "playlistEntries")
        ->clear(); // the list has no current row
    // Space now asks for a selection again. It shows "No Audio" but does not pause, so the state
    // and the pressed look stay.
    releaseKey(Qt::Key_Space);
    EXPECT_TRUE(noAudioShown());
    EXPECT_EQ(state(), PlaybackState::Playing);
    expectLook(true, "<spacebar> Stop Audio", "playing");

    // The Play button asks the same, and keeps its look when it says no.
    app::HideMsgBox(msgbox);
    // A click on Play goes through the same selection check as Space.
    QTest::mouseClick(FindControl<QPushButton>(w, "btnPlay"), Qt::LeftButton);
    EXPECT_TRUE(noAudioShown());
    EXPECT_EQ(state(), PlaybackState::Playing);
    expectLook(true, "<spacebar> Stop Audio", "play button");
}

// Two clicks play and then pause, exactly as two Spaces would.
TEST_F(TransportTest, ThePlayButtonActsAsTheSpaceBar) {
    TfrmMain& w = loaded();
    auto* const btnPlay = FindControl<QPushButton>(w, "btnPlay");
    QTest::mouseClick(btnPlay, Qt::LeftButton);
    EXPECT_EQ(state(), PlaybackState::Playing);
    expectLook(true, "<spacebar> Stop Audio", "first click");
    QTest::mouseClick(btnPlay, Qt::LeftButton);
    EXPECT_EQ(state(), PlaybackState::Paused);
    expectLook(false, "<spacebar> Continue Audio", "second click");
    // The click must not take the keyboard focus, otherwise later keys would go to the button
    // instead of where they went before.
    EXPECT_NE(QApplication::focusWidget(), btnPlay) << "the keys stay where they were";
}

// With the focus in the search field or the preset-name field, the transport keys and T/P are edit
// input only. Playback stays stopped, and tempo and pitch keep -30 and 2.
TEST_F(TransportTest, KeysInTheTwoEditFieldsAreTypingAndNothingElse) {
    TfrmMain& w = loaded();
    auto* const tbTempo = FindControl<app::ValueSlider>(w, "tbTempo");
    auto* const tbPitch = FindControl<app::ValueSlider>(w, "tbPitch");
    tbTempo->setPosition(-30);
    tbPitch->setPosition(2);
    for (QLineEdit* edit : {FindControl<QLineEdit>(w, "edtSearchAudio"),
                            FindControl<QLineEdit>(w, "edtPresetName")}) {
        const std::string label = edit->objectName().toStdString();
        edit->setFocus();
        ASSERT_EQ(w.focusWidget(), edit);
        for (Qt::Key key :
             {Qt::Key_Space, Qt::Key_Return, Qt::Key_Left, Qt::Key_Right, Qt::Key_T, Qt::Key_P})
            QTest::keyClick(edit, key);
        // The letters are typed as letters.
        edit->clear();
        // After clearing, typing "tp" checks that T and P reach the edit as letters instead of
        // being taken by the window.
        QTest::keyClicks(edit, "tp");
        EXPECT_EQ(edit->text(), "tp") << label;
        EXPECT_EQ(state(), PlaybackState::Stopped) << label;
        EXPECT_EQ(tbTempo->position(), -30) << label;
        EXPECT_EQ(tbPitch->position(), 2) << label;
        EXPECT_FALSE(noAudioShown()) << label;
        expectLook(false, "<spacebar> Start Audio", label);
    }
}

// Modifiers do not change a key's meaning. Ctrl+T sets tempo to 0 and Shift+Alt+T brings back -30,
// just as two plain T presses would. Ctrl+P and Ctrl+Space act like P and Space.
TEST_F(TransportTest, HeldModifierKeysDoNotMatter) {
    TfrmMain& w = loaded();
    auto* const tbTempo = FindControl<app::ValueSlider>(w, "tbTempo");
    auto* const tbPitch = FindControl<app::ValueSlider>(w, "tbPitch");
    // Focus goes to the playlist first so that no edit field swallows the keys.
    FindControl<QListView>(w, "lbPlayList")->setFocus();
    tbTempo->setPosition(-30);
    releaseKey(Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(tbTempo->position(), 0);
    releaseKey(Qt::Key_T, Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_EQ(tbTempo->position(), -30);
    tbPitch->setPosition(2);
    releaseKey(Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(tbPitch->position(), 0);
    releaseKey(Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(state(), PlaybackState::Playing);
}

// Every release key of the window, pressed and released as the keyboard does with the focus in
// each kind of control that takes it. The lists' own selection stays where it was.
TEST_F(TransportTest, EveryReleaseKeyActsWhereverTheFocusIs) {
    TfrmMain& w = loaded();
    auto* const lbPresets = FindControl<QListWidget>(w, "lbPresets");
    auto* const lbPlayList = FindControl<QListView>(w, "lbPlayList");
    auto* const tbTempo = FindControl<app::ValueSlider>(w, "tbTempo");
    auto* const tbPitch = FindControl<app::ValueSlider>(w, "tbPitch");
    // Preset row 3 is selected so the end of each round can check that no key moved it.
    lbPresets->setCurrentRow(3);
    const struct {
        const char* name;
        QWidget* widget;
    } places[] = {{"playlist", lbPlayList},
                  {"preset list", lbPresets},
                  {"volume", FindControl<app::ValueSlider>(w, "tbVolume")},
                  {"window", &w}};
    // For each place that can hold the focus, the pressed look and tempo/pitch are reset, then the
    // full key set is run as real press-and-release clicks.
    for (const auto& place : places) {
        SCOPED_TRACE(place.name);
        w.SetStopButton();
        tbTempo->setPosition(-30);
        tbPitch->setPosition(2);
        place.widget->setFocus();
        // Focusing the window itself may leave the focus on a child or on nothing, so only the
        // controls are checked.
        if (place.widget != &w) {
            ASSERT_EQ(QApplication::focusWidget(), place.widget);
        }
        // Keys go to whichever widget holds the focus, falling back to the window when none does.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &w;
        // Kept so the end of the round can check that the keys left the playlist's current entry
        // where it was.
        const QModelIndex playlistEntry = lbPlayList->currentIndex();

        QTest::keyClick(target, Qt::Key_Space);
        EXPECT_EQ(state(), PlaybackState::Playing);
        advance(5.0);
        tickPosition();
        // Arrow expectations are relative to the whole-second cue value, for example cue 5, Right
        // to 8, Left back to 5.
        const int cue = FindControl<app::CueSlider>(w, "hspositionScratch")->value();
        ASSERT_GT(cue, 0);
        QTest::keyClick(target, Qt::Key_Right);
        EXPECT_NEAR(positionSeconds(), cue + 3.0, 0.01);
        QTest::keyClick(target, Qt::Key_Left);
        EXPECT_NEAR(positionSeconds(), cue, 0.01) << "one step back, once";

        // T switches tempo between 0 and the earlier -30; P does the same for pitch with 2.
        QTest::keyClick(target, Qt::Key_T);
        EXPECT_EQ(tbTempo->position(), 0);
        QTest::keyClick(target, Qt::Key_T);
        EXPECT_EQ(tbTempo->position(), -30);
        QTest::keyClick(target, Qt::Key_P);
        EXPECT_EQ(tbPitch->position(), 0);
        QTest::keyClick(target, Qt::Key_P);
        EXPECT_EQ(tbPitch->position(), 2);

        // (In the preset list Enter also applies the selected preset.)
        QTest::keyClick(target, Qt::Key_Return);
        // Return restarts from 0 s and keeps playing.
        EXPECT_NEAR(positionSeconds(), 0.0, 0.01);
        EXPECT_EQ(state(), PlaybackState::Playing);

        // Space pauses, and neither list's selection has moved during the round.
        QTest::keyClick(target, Qt::Key_Space);
        EXPECT_EQ(state(), PlaybackState::Paused);
        EXPECT_EQ(lbPlayList->currentIndex(), playlistEntry);
        EXPECT_EQ(lbPresets->currentRow(), 3);
    }
}

// An unused release travels up through the parents. If more than one of them acted on it, one
// Right from 2 s would give 8 s instead of 5 s.
TEST_F(TransportTest, TheWindowSeesAReleaseOnceWhereverTheFocusIs) {
    TfrmMain& w = loaded();
    auto* const hspositionScratch = FindControl<app::CueSlider>(w, "hspositionScratch");
    auto* const tbTempo = FindControl<app::ValueSlider>(w, "tbTempo");
    releaseKey(Qt::Key_Space);
    // Each control passes an unused release on to its parents; the window acts on it once, so one
    // Right is one step of 3 seconds.
    for (QWidget* focus : {static_cast<QWidget*>(FindControl<QListView>(w, "lbPlayList")),
                           static_cast<QWidget*>(FindControl<QListWidget>(w, "lbPresets")),
                           static_cast<QWidget*>(FindControl<app::ValueSlider>(w, "tbVolume")),
                           static_cast<QWidget*>(&w)}) {
        const std::string label = focus->objectName().toStdString();
        // The window's own focus is set through w; for it, setFocus may hand the focus on rather
        // than keep it.
        if (focus == &w)
            w.setFocus();
        else
            focus->setFocus();
        // Puts the position at 2 s, so one Right step lands on 5 s.
        dragCue(2);
        releaseKey(Qt::Key_Right);
        EXPECT_EQ(hspositionScratch->value(), 5) << label;
        EXPECT_NEAR(positionSeconds(), 5.0, 0.01) << label;
    }
    // A key held down repeats its press and release; only the real release counts.
    tbTempo->setPosition(-30);
    // The last constructor argument marks the event as an autorepeat. The window ignores it, so
    // tempo stays at -30 instead of switching to 0.
    QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_T, Qt::NoModifier, "t", true);
    // Sent to the focus widget, as the keyboard would, or to the window when nothing has focus.
    QApplication::sendEvent(w.focusWidget() ? w.focusWidget() : &w, &repeat);
    EXPECT_EQ(tbTempo->position(), -30);
}

// Steps clamp at the file's ends. Left from 2 s stops at 0 rather than -1, and Right from 8 s in
// the 10 s file stops at 10 rather than 11.
TEST_F(TransportTest, ArrowStepsStayWithinTheFile) {
    TfrmMain& w = loaded();
    auto* const hspositionScratch = FindControl<app::CueSlider>(w, "hspositionScratch");
    releaseKey(Qt::Key_Space);
    advance(2.0);
    tickPosition();
    releaseKey(Qt::Key_Left);
    EXPECT_NEAR(positionSeconds(), 0.0, 0.01) << "2 s back from 2 s";
    EXPECT_EQ(hspositionScratch->value(), 0);

    dragCue(8);
    releaseKey(Qt::Key_Right);
    EXPECT_EQ(hspositionScratch->value(), 10);
    EXPECT_NEAR(positionSeconds(), 10.0, 0.01) << "to the slider's maximum";
    // A programmatic setValue while no drag is active must not seek, which proves the step left no
    // dragging state behind.
    hspositionScratch->setValue(4); // as the position timer would
    EXPECT_NEAR(positionSeconds(), 10.0, 0.01) << "the step leaves no drag behind";
}

// Nothing is loaded, only a playlist entry is selected. Rewind changes the button and panel look
// but creates no stream.
TEST_F(TransportTest, RewindWithNothingLoadedOnlyChangesTheLook) {
    TfrmMain& w = showPlayer();
    auto* const btnRewind = FindControl<QPushButton>(w, "btnRewind");
    selectPlaylistEntry();
    QTest::mouseClick(btnRewind, Qt::LeftButton);
    // The session's stream handle stays 0, meaning no stream exists.
    EXPECT_EQ(w.session().stream(), 0u);
    expectLook(true, "<spacebar> Stop Audio", "rewind");
    EXPECT_TRUE(btnRewind->isChecked()) << "keeps its pressed look";
    tickPosition(); // nothing loaded: the tick leaves everything
    expectLook(true, "<spacebar> Stop Audio", "after a tick");
}

// With preset loop on and pointers at 4 s and 7 s, Return starts at the start pointer. After 1 s
// of playback, Rewind goes back to 4 s, not to 0.
TEST_F(TransportTest, RewindRestartsFromTheStartPointerWhenAPresetIsActive) {
    TfrmMain& w = loaded();
    w.session().setPresetLoop(true);
    w.session().setPointers(framesOf(4), framesOf(7));
    releaseKey(Qt::Key_Return);
    EXPECT_EQ(state(), PlaybackState::Playing);
    EXPECT_NEAR(positionSeconds(), 4.0, 0.01);
    advance(1.0);
    QTest::mouseClick(FindControl<QPushButton>(w, "btnRewind"), Qt::LeftButton);
    EXPECT_NEAR(positionSeconds(), 4.0, 0.01);
}

// The amounts are cumulative: 1.4, 1.6, 2.9, 3.5 and 4.5 s played. They round to 1, 2, 3, 4 and 4,
// because both 3.5 and 4.5 go to the even second.
TEST_F(TransportTest, ThePositionTimerFollowsToTheNearestSecond) {
    TfrmMain& w = loaded();
    auto* const hspositionScratch = FindControl<app::CueSlider>(w, "hspositionScratch");
    auto* const ledPosition = FindControl<app::LedDisplay>(w, "ledPosition");
    releaseKey(Qt::Key_Space);
    // Halves go to the even second.
    for (const auto& [played, shown] :
         {std::pair{1.4, 1}, std::pair{0.2, 2} /* 1.6 s */, std::pair{1.3, 3} /* 2.9 s */,
          std::pair{0.6, 4} /* 3.5 s */, std::pair{1.0, 4} /* 4.5 s */}) {
        advance(played);
        tickPosition();
        EXPECT_EQ(hspositionScratch->value(), shown);
        EXPECT_EQ(ledPosition->text(), QStringLiteral("00:0%1").arg(shown));
    }
    // While the user holds the cue slider the timer leaves it alone.
    holdCue();
    advance(2.0);
    tickPosition();
    EXPECT_EQ(hspositionScratch->value(), 4);
    EXPECT_EQ(ledPosition->text(), "00:06") << "6.5 s";
    letGoOfCue();

    // Paused: nothing moves.
    releaseKey(Qt::Key_Space);
    // After letting go and pausing at 6.5 s, a tick still leaves the slider at 4.
    tickPosition();
    EXPECT_EQ(hspositionScratch->value(), 4);
}

// Pointers at 1 s and 3 s: 2.5 s of playback would pass the end pointer, so the stream stops
// exactly at 3 s. The pressed look lasts until the next tick notices the stop and shows Continue.
TEST_F(TransportTest, ThePassagePlaysToTheEndPointerAndLoopsWithoutAHole) {
    TfrmMain& w = loaded();
    auto* const btnRepeat = FindControl<QPushButton>(w, "btnRepeat");
    w.session().setPresetLoop(true);
    w.session().setPointers(framesOf(1), framesOf(3));
    releaseKey(Qt::Key_Space);
    EXPECT_NEAR(positionSeconds(), 1.0, 0.01) << "from the start pointer";

    advance(2.5); // past the end pointer: playback ended exactly there
    EXPECT_EQ(state(), PlaybackState::Stopped);
    EXPECT_NEAR(positionSeconds(), 3.0, 0.01);
    expectLook(true, "<spacebar> Stop Audio", "until the next tick");
    tickPosition();
    expectLook(false, "<spacebar> Continue Audio", "the next tick");

    // Loop pressed on the stopped stream plays the passage at once and shows it.
    QTest::mouseClick(btnRepeat, Qt::LeftButton);
    EXPECT_TRUE(w.session().repeat());
    EXPECT_EQ(state(), PlaybackState::Playing);
    EXPECT_NEAR(positionSeconds(), 1.0, 0.01);
    expectLook(true, "<spacebar> Stop Audio", "Loop on a stopped stream");

    // Round the seam twice with the position ticks running: never a stop, never a silence.
    const double window = 0.005;
    // Ten ticks of 0.5 s give 5 s of listening from 1 s round the 2 s passage: 5 s is two whole
    // turns plus 1 s, so the position ends at 2 s.
    for (int tick = 0; tick < 10; ++tick) {
        const std::vector<float> heard = record(0.5);
        const auto left = test::channel(heard, 0);
        const std::size_t span = static_cast<std::size_t>(window * audio::kSampleRate);
        // Only whole windows are measured; a shorter tail at the end of a recording is skipped.
        for (std::size_t at = 0; at + span <= left.size(); at += span)
            ASSERT_GT(test::rms(test::slice(left, at, span)), 0.05) << "tick " << tick;
        tickPosition();
        EXPECT_EQ(state(), PlaybackState::Playing);
    }
    EXPECT_NEAR(positionSeconds(), 2.0, 0.03) << "5 s heard from 1 s round a 2 s passage";

    // A second click turns repeat off again.
    QTest::mouseClick(btnRepeat, Qt::LeftButton);
    EXPECT_FALSE(w.session().repeat());
}

// Loop is pressed before any file is loaded. The first tick on the stopped, freshly loaded 2 s
// file starts it. After 2.5 s it stops at the file's end, and the next tick restarts it from 0.
TEST_F(TransportTest, WithLoopOnAStoppedFileStartsAgainFromTheBeginning) {
    TfrmMain& w = showPlayer();
    QTest::mouseClick(FindControl<QPushButton>(w, "btnRepeat"), Qt::LeftButton);
    w.LoadAudio(toneFile(AudioFormat::Wav, 2.0));
    tickPosition(); // just loaded, stopped: looping starts it
    EXPECT_EQ(state(), PlaybackState::Playing);
    expectLook(true, "<spacebar> Stop Audio", "the tick shows that it plays");

    advance(2.5);
    ASSERT_EQ(state(), PlaybackState::Stopped) << "the end of the file";
    tickPosition();
    EXPECT_EQ(state(), PlaybackState::Playing);
    EXPECT_NEAR(positionSeconds(), 0.0, 0.01);
}

TEST_F(TransportTest, TheCueSliderSeeksOnlyWhileTheUserMovesIt) {
    TfrmMain& w = loaded();
    auto* const TimerPosition = FindControl<QTimer>(w, "TimerPosition");
    auto* const hspositionScratch = FindControl<app::CueSlider>(w, "hspositionScratch");
    releaseKey(Qt::Key_Space);
    // Interval set to 100 ms so the switch to 500 ms on a press can be seen.
    TimerPosition->setInterval(100);

    // The timer's own moves never seek.
    hspositionScratch->setValue(6);
    // A programmatic move while nobody presses the slider does not seek; the tolerance of one
    // frame allows no movement at all.
    EXPECT_NEAR(positionSeconds(), 0.0, kFrameSeconds);

    // A click puts the thumb under the mouse and seeks there.
    const QRect r = hspositionScratch->rect();
    // The press is at three quarters of the width of a 10 s slider. The 6 to 9 bounds allow for
    // where the groove starts and ends, and the position must match whatever value resulted.
    QTest::mousePress(hspositionScratch, Qt::LeftButton, Qt::NoModifier,
                      QPoint(r.width() * 3 / 4, r.center().y()));
    // While the slider is pressed, the position timer runs at 500 ms.
    EXPECT_EQ(TimerPosition->interval(), 500);
    const int value = hspositionScratch->value();
    EXPECT_GE(value, 6);
    EXPECT_LE(value, 9);
    EXPECT_NEAR(positionSeconds(), value, 0.01);

    // Paused, a drag still seeks.
    releaseKey(Qt::Key_Space);
    // The mouse is still down, so this move seeks even though playback is paused.
    hspositionScratch->setValue(2);
    EXPECT_NEAR(positionSeconds(), 2.0, 0.01);
    EXPECT_EQ(state(), PlaybackState::Paused);

    QTest::mouseRelease(hspositionScratch, Qt::LeftButton, Qt::NoModifier,
                        hspositionScratch->rect().center());
    // Release puts back the interval set earlier, 100 ms.
    EXPECT_EQ(TimerPosition->interval(), 100) << "until the next press";
    hspositionScratch->setValue(7); // as the position timer would
    EXPECT_NEAR(positionSeconds(), 2.0, 0.01) << "let go: moves no longer seek";

    // Paused, the ticks leave the slider and the display as they are.
    const int released = hspositionScratch->value();
    tickPosition();
    EXPECT_EQ(hspositionScratch->value(), released);
    EXPECT_EQ(FindControl<app::LedDisplay>(w, "ledPosition")->text(), "00:10")
        << "still the length shown at the load";
}

// 4500.5 s of unsigned 8-bit mono at 8000 Hz is read as 4500 whole seconds. That gives 1:15:00 on
// both displays and a slider maximum of 4500.
TEST_F(TransportTest, APointerPastAnHourIsReadAsItsWholeSeconds) {
    // 75 minutes of near-silence at a low rate: a WAV file states its length exactly.
    TfrmMain& w = showPlayer();
    auto* const hspositionScratch = FindControl<app::CueSlider>(w, "hspositionScratch");
    auto* const ledPosition = FindControl<app::LedDisplay>(w, "ledPosition");
    QTemporaryDir folder;
    const QString file = folder.filePath("long.wav");
    // Needs the external converter on the path; the test fails if the program cannot run.
    ASSERT_TRUE(test::runProgram("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                                            "anullsrc=r=8000:cl=mono", "-t", "4500.5", "-c:a",
                                            "pcm_u8", file.toStdString()}));
    w.LoadAudio(file);
    EXPECT_EQ(hspositionScratch->maximum(), 4500);
    EXPECT_EQ(FindControl<app::LedDisplay>(w, "ledPositionEnd")->text(), "1:15:00");
    EXPECT_EQ(ledPosition->text(), "1:15:00");
    EXPECT_EQ(w.session().lengthSeconds(), 4500);

    selectPlaylistEntry();
    w.session().setPresetLoop(true);
    // The start pointer is 62*60+5 = 3725 s and the end pointer is the file's end. After 0.4 s of
    // playback, 3725.4 s shows as 3725 on the slider and "1:02:05" on the display.
    w.session().setPointers(framesOf(62 * 60 + 5), w.session().endFrame());
    releaseKey(Qt::Key_Space);
    EXPECT_NEAR(positionSeconds(), 3725.0, 0.01);
    advance(0.4);
    tickPosition();
    EXPECT_EQ(hspositionScratch->value(), 3725);
    EXPECT_EQ(ledPosition->text(), "1:02:05");
}

} // namespace
