// The transport's controls: the keys, the three buttons, the position timer and the cue slider.
// What they do is the session's; the playback state is asked of it whenever a decision needs it.
#include "app/CueSlider.h"
#include "app/MainForm.h"
#include "app/MessagePanel.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

namespace brivano::app {

namespace {

// The cue slider's step for the arrow keys, in seconds.
constexpr int kCueStep = 3;
// The position timer polls slowly while nobody touches the cue slider, and faster once it was
// released with the mouse, so that the thumb follows the new place without a visible lag.
constexpr int kPositionInterval = 500;
constexpr int kPositionIntervalAfterCue = 100;

} // namespace

void TfrmMain::SetPlayButton(bool _restart, bool _doPlay) {
    m_session->startPlayback(_restart, _doPlay);
}

void TfrmMain::SetStopButton() {
    m_session->stop();
}

void TfrmMain::RewindAudio() {
    m_session->rewind();
}

void TfrmMain::UpdateRepeat() {
    m_session->setRepeat(btnRepeat->isChecked());
}

void TfrmMain::FormKeyUp(int key) {
    const QWidget* focus = focusWidget();
    if (focus && (focus == edtSearchAudio || focus == edtPresetName))
        return; // typing, not commanding
    if (PracticeKeyUp(key))
        return;
    switch (key) {
    case Qt::Key_T:
        ToggleTempo();
        return;
    case Qt::Key_P:
        TogglePitch();
        return;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Left:
    case Qt::Key_Right:
        break;
    default:
        return;
    }
    if (!hasPlaylistSelection()) {
        ShowMsgBox(msgbox, QLatin1String(practice::kNoAudioText), practice::kNoAudioMs);
        return;
    }
    if (key == Qt::Key_Space) {
        m_session->togglePlay();
        return;
    }
    // Enter and the arrows act as Space unless the stream plays.
    if (!m_session->playingOrStart())
        return;
    if (key == Qt::Key_Left || key == Qt::Key_Right)
        StepCue(key == Qt::Key_Left ? -kCueStep : kCueStep);
    else
        RewindAudio();
}

void TfrmMain::btnPlayClick() {
    // The click toggled the button's look; the look follows the transport instead, which may
    // leave it as it was.
    btnPlay->setChecked(m_session->transportPlaying());
    FormKeyUp(Qt::Key_Space);
}

void TfrmMain::StepCue(int seconds) {
    IsScratchActive = true;
    hspositionScratch->setValue(std::clamp(hspositionScratch->value() + seconds,
                                           hspositionScratch->minimum(),
                                           hspositionScratch->maximum()));
    IsScratchActive = false;
}

void TfrmMain::TimerPositionTimer() {
    m_session->tick();
}

void TfrmMain::CuePressed() {
    TimerPosition->setInterval(kPositionInterval);
    IsScratchActive = true;
}

void TfrmMain::CueChanged(int seconds) {
    if (IsScratchActive)
        m_session->seekSeconds(seconds);
}

void TfrmMain::CueReleased() {
    // The thumb already stands under the mouse: the press put it there and the drag moved it.
    TimerPosition->setInterval(kPositionIntervalAfterCue);
    IsScratchActive = false;
}

} // namespace brivano::app
