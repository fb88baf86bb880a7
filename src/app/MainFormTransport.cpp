// The transport: play, pause, resume, rewind, stop and loop, the keys that drive them, the position
// timer and the cue slider. The playback state is never kept here: it is asked of the engine
// whenever a decision needs it.
#include "app/CueSlider.h"
#include "app/LedDisplay.h"
#include "app/MainForm.h"
#include "app/MessagePanel.h"
#include "app/StatusBar.h"
#include "app/ValueSlider.h"
#include "common/TimeValue.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

namespace brivano::app {

namespace {

const QString kStopAudio = QStringLiteral("<spacebar> Stop Audio");
const QString kContinueAudio = QStringLiteral("<spacebar> Continue Audio");

// The cue slider's step for the arrow keys, in seconds.
constexpr int kCueStep = 3;
// The position timer polls slowly while nobody touches the cue slider, and faster once it was
// released with the mouse, so that the thumb follows the new place without a visible lag.
constexpr int kPositionInterval = 500;
constexpr int kPositionIntervalAfterCue = 100;

} // namespace

void TfrmMain::ShowTransport(bool playing, const QString& panelText) {
    btnPlay->setChecked(playing);
    btnPlay->setText(playing ? QStringLiteral(" Stop") : QStringLiteral(" Play"));
    sb->setPanelText(kPanelTransport, panelText);
}

void TfrmMain::SetPlayButton(bool _restart, bool _doPlay) {
    if (chkPresetEnable->isChecked()) {
        // The pointer display holds a time value; its whole seconds are the start, however many
        // hours it spans.
        const std::int64_t start = TimeToSeconds(ledPositionStart->time());
        m_engine.setPosition(streamChannel,
                             m_engine.secondsToFrames(streamChannel, static_cast<double>(start)));
        if (_doPlay)
            m_engine.play(streamChannel, false);
    } else if (_doPlay) {
        m_engine.play(streamChannel, _restart);
    }
    // A stream carries none of the sound settings until playback starts.
    m_engine.setVolume(streamChannel, static_cast<float>(tbVolume->position() / 100.0));
    m_engine.setTempo(streamChannel, static_cast<float>(tbTempo->position()));
    m_engine.setPitch(streamChannel,
                      static_cast<float>(tbCents->position() / 100.0 + tbPitch->position()));
    m_engine.setPan(streamChannel, static_cast<float>(tbMix->position() / 10.0));
    chkEQClick();
}

void TfrmMain::SetStopButton() {
    if (streamChannel != 0)
        m_engine.stop(streamChannel);
}

void TfrmMain::RewindAudio() {
    ShowTransport(true, kStopAudio);
    SetPlayButton(true, true);
}

void TfrmMain::UpdateRepeat() {
    IsRepeat = btnRepeat->isChecked();
}

void TfrmMain::FormKeyUp(int key) {
    const QWidget* focus = focusWidget();
    if (focus && (focus == edtSearchAudio || focus == edtPresetName))
        return; // typing, not commanding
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
        ShowMsgBox(msgbox, QStringLiteral("No Audio"), 1000);
        return;
    }
    switch (m_engine.state(streamChannel)) {
    case audio::PlaybackState::Playing:
        if (key == Qt::Key_Space) {
            ShowTransport(false, kContinueAudio);
            m_engine.pause(streamChannel);
        } else if (key == Qt::Key_Left || key == Qt::Key_Right) {
            StepCue(key == Qt::Key_Left ? -kCueStep : kCueStep);
        } else {
            RewindAudio();
        }
        break;
    case audio::PlaybackState::Stopped:
        ShowTransport(true, kStopAudio);
        SetPlayButton(false, true);
        break;
    case audio::PlaybackState::Paused:
        // Resumes with the settings the stream already has.
        ShowTransport(true, kStopAudio);
        m_engine.play(streamChannel, false);
        break;
    case audio::PlaybackState::Stalled:
        break;
    }
}

void TfrmMain::btnPlayClick() {
    // The click toggled the button's look; the look follows the transport instead, which may
    // leave it as it was.
    btnPlay->setChecked(!btnPlay->isChecked());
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
    if (streamChannel == 0)
        return;
    FollowSongLength();
    switch (m_engine.state(streamChannel)) {
    case audio::PlaybackState::Playing: {
        const std::int64_t frames = m_engine.positionFrames(streamChannel);
        const std::int64_t seconds = std::max<std::int64_t>(
            0, RoundHalfEven(m_engine.framesToSeconds(streamChannel, frames)));
        if (!IsScratchActive)
            hspositionScratch->setValue(static_cast<int>(std::min<std::int64_t>(
                seconds, hspositionScratch->maximum()))); // no seek: the user is not moving it
        ledPosition->setTime(SecondsToTime(static_cast<std::uint32_t>(seconds)));
        if (chkPresetEnable->isChecked() && seconds >= TimeToSeconds(ledPositionEnd->time()))
            SetStopButton();
        break;
    }
    case audio::PlaybackState::Paused:
    case audio::PlaybackState::Stalled:
        break;
    case audio::PlaybackState::Stopped:
        if (IsRepeat) {
            SetPlayButton(true, true);
        } else if (btnPlay->isChecked()) {
            ShowTransport(false, kContinueAudio);
            SetStopButton();
        }
        break;
    }
}

void TfrmMain::CuePressed() {
    TimerPosition->setInterval(kPositionInterval);
    IsScratchActive = true;
}

void TfrmMain::CueChanged(int seconds) {
    if (IsScratchActive)
        m_engine.setPosition(streamChannel, m_engine.secondsToFrames(streamChannel, seconds));
}

void TfrmMain::CueReleased() {
    // The thumb already stands under the mouse: the press put it there and the drag moved it.
    TimerPosition->setInterval(kPositionIntervalAfterCue);
    IsScratchActive = false;
}

} // namespace brivano::app
