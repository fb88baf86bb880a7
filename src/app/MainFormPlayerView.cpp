// The controls as a view of the practice session: every change the session announces is shown
// here, and nothing shown here is read back as state.
#include "app/CueSlider.h"
#include "app/EqSlider.h"
#include "app/EqSource.h"
#include "app/LedDisplay.h"
#include "app/MainForm.h"
#include "app/MessagePanel.h"
#include "app/SoundTexts.h"
#include "app/StatusBar.h"
#include "app/ValueSlider.h"
#include "common/TimeValue.h"

#include <QCheckBox>
#include <QPushButton>
#include <algorithm>
#include <limits>

namespace brivano::app {

namespace {

using practice::PracticeSession;

// Negative seconds show as zero, and counts above the 32-bit unsigned range are held at its
// maximum before conversion.
double TimeOf(std::int64_t seconds) {
    return SecondsToTime(static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(seconds, 0, std::numeric_limits<std::uint32_t>::max())));
}

QString ExactText(std::int64_t frame) {
    // Adding half the rate before the division rounds to the nearest millisecond instead of
    // cutting off; if the rate were 48000, frame 24 would give (24000 + 24000) / 48000 = 1 ms.
    const std::int64_t milliseconds = (frame * 1000 + audio::kSampleRate / 2) / audio::kSampleRate;
    // The milliseconds are padded to three digits, so 7 ms shows as ".007" after the clock text.
    return FormatClock(milliseconds / 1000) +
           QStringLiteral(".%1").arg(milliseconds % 1000, 3, 10, QLatin1Char('0'));
}

} // namespace

// Each session signal drives one control or display, so the widgets only mirror the session's
// state.
void TfrmMain::ConnectSessionToControls() {
    PracticeSession* const s = m_session.get();
    connect(s, &PracticeSession::transportChanged, this, &TfrmMain::ShowTransport);
    connect(s, &PracticeSession::pointersChanged, this, &TfrmMain::ShowPointers);
    connect(s, &PracticeSession::streamChanged, this, &TfrmMain::ShowSongLength);
    connect(s, &PracticeSession::lengthChanged, this, &TfrmMain::FollowSongLength);
    connect(s, &PracticeSession::presetLoopChanged, chkPresetEnable, &QCheckBox::setChecked);
    connect(s, &PracticeSession::repeatChanged, btnRepeat, &QPushButton::setChecked);
    connect(s, &PracticeSession::positionChanged, this, [this](std::int64_t seconds) {
        // While the user drags the cue slider, it is not moved under the mouse. Otherwise it is
        // set, held at its maximum, which is the song length in whole seconds.
        if (!IsScratchActive) // no seek: the user is not moving it
            hspositionScratch->setValue(
                static_cast<int>(std::min<std::int64_t>(seconds, hspositionScratch->maximum())));
        // The position display follows in every case, also during a drag.
        ledPosition->setTime(TimeOf(seconds));
    });

    // A slider set to the value it holds reports nothing, so no change comes back round.
    connect(s, &PracticeSession::tempoChanged, this, [this](double percent) {
        tbTempo->setPosition(percent);
        sb->setPanelText(kPanelTempo, TempoText(percent));
    });
    connect(s, &PracticeSession::pitchChanged, this, [this](double steps) {
        tbPitch->setPosition(steps);
        sb->setPanelText(kPanelPitch, PitchText(steps));
    });
    connect(s, &PracticeSession::centsChanged, this, [this](double cents) {
        tbCents->setPosition(cents);
        sb->setPanelText(kPanelCents, CentsText(cents));
    });
    // Volume and pan have no status-bar panel, so the signals go straight to the sliders.
    connect(s, &PracticeSession::volumeChanged, tbVolume, &ValueSlider::setPosition);
    connect(s, &PracticeSession::panChanged, tbMix, &ValueSlider::setPosition);
    connect(s, &PracticeSession::eqOnChanged, chkEQ, &QCheckBox::setChecked);
    connect(s, &PracticeSession::eqBandChanged, this, [this](int band, int value) {
        // The session's band number indexes the equaliser sliders directly.
        eqSliders()[static_cast<std::size_t>(band)]->setValue(value);
    });
    connect(s, &PracticeSession::eqSourceChanged, this, [this](bool fromSong) {
        // Empty texts take the "from song" marker and its hint away again.
        ShowEqSource(*chkEQ, *vsEQB0, fromSong ? QStringLiteral("S") : QString(),
                     fromSong ? QStringLiteral("EQ from song") : QString());
    });
    connect(s, &PracticeSession::notice, this, [this](const QString& text, int milliseconds) {
        ShowMsgBox(msgbox, text, milliseconds);
    });
    connect(s, &PracticeSession::storeFailed, this, &TfrmMain::showStoreFailure);
}

void TfrmMain::ShowTransport(bool playing, const QString& panelText) {
    btnPlay->setChecked(playing);
    btnPlay->setText(QLatin1String(playing ? practice::kStopCaption : practice::kPlayCaption));
    sb->setPanelText(kPanelTransport, panelText);
}

// The displays show whole seconds; their tooltips give the exact frame time to the millisecond.
void TfrmMain::ShowPointers() {
    ledPositionStart->setTime(TimeOf(m_session->startSecond()));
    ledPositionEnd->setTime(TimeOf(m_session->endSecond()));
    ledPositionStart->setToolTip(ExactText(m_session->startFrame()));
    ledPositionEnd->setToolTip(ExactText(m_session->endFrame()));
}

void TfrmMain::ShowSongLength() {
    const std::int64_t seconds = m_session->lengthSeconds();
    ledPosition->setTime(TimeOf(seconds));
    // The cue slider's range is the length in whole seconds.
    hspositionScratch->setMaximum(static_cast<int>(seconds));
}

// Only a display still showing the old length is changed: with old 180 and new 182, a display at
// 180 shows 182, and one at 95 stays at 95.
void TfrmMain::FollowSongLength(std::int64_t oldSeconds, std::int64_t newSeconds) {
    // The position display still showing the old length takes the new one.
    if (TimeToSeconds(ledPosition->time()) == oldSeconds)
        ledPosition->setTime(TimeOf(newSeconds));
    // The slider's maximum always takes the new length, whatever the display shows.
    hspositionScratch->setMaximum(static_cast<int>(newSeconds));
}

} // namespace brivano::app
