// The sound controls: tempo, pitch, cents, volume and pan, their status texts, the T and P
// toggles and the reset button. Each change goes to the current stream at once; with no stream
// the engine refuses the call and only the texts change.
#include "app/EqSlider.h"
#include "app/MainForm.h"
#include "app/SoundTexts.h"
#include "app/StatusBar.h"
#include "app/ValueSlider.h"

#include <QCheckBox>

namespace brivano::app {

namespace {
constexpr int kEqDefault = 10;
}

void TfrmMain::tbTempoPositionChanged(double position) {
    sb->setPanelText(kPanelTempo, TempoText(position));
    if (position != 0.0)
        tempoPrevious = position;
    m_engine.setTempo(streamChannel, static_cast<float>(position));
}

void TfrmMain::tbPitchPositionChanged(double position) {
    sb->setPanelText(kPanelPitch, PitchText(position));
    if (position != 0.0)
        pitchPrevious = position;
    m_engine.setPitch(streamChannel,
                      static_cast<float>(tbCents->position() / 100.0 + tbPitch->position()));
}

void TfrmMain::tbCentsPositionChanged(double position) {
    sb->setPanelText(kPanelCents, CentsText(position));
    if (position != 0.0)
        centsPrevious = position;
    m_engine.setPitch(streamChannel,
                      static_cast<float>(tbCents->position() / 100.0 + tbPitch->position()));
}

void TfrmMain::tbVolumePositionChanged(double position) {
    m_engine.setVolume(streamChannel, static_cast<float>(position / 100.0));
}

void TfrmMain::tbMixPositionChanged(double position) {
    m_engine.setPan(streamChannel, static_cast<float>(position / 10.0));
}

void TfrmMain::ToggleTempo() {
    const double tempo = tbTempo->position() == 0.0 ? tempoPrevious : 0.0;
    tbTempo->setPosition(tempo);
    m_engine.setTempo(streamChannel, static_cast<float>(tempo));
}

void TfrmMain::TogglePitch() {
    // Each slider decides for itself: pitch 2 with cents 0 gives pitch 0 with the last cents.
    const double pitch = tbPitch->position() == 0.0 ? pitchPrevious : 0.0;
    const double cents = tbCents->position() == 0.0 ? centsPrevious : 0.0;
    tbPitch->setPosition(pitch);
    tbCents->setPosition(cents);
    m_engine.setPitch(streamChannel, static_cast<float>(pitch + cents / 100.0));
}

void TfrmMain::SetDefaultSettings() {
    tbVolume->setPosition(100.0);
    tbPitch->setPosition(0.0);
    tbCents->setPosition(0.0);
    tbTempo->setPosition(0.0);
    for (EqSlider* band : eqSliders())
        band->setValue(kEqDefault);
    chkEQ->setChecked(false);
    chkEQClick();
    // The pan stays where the user put it.
}

} // namespace brivano::app
