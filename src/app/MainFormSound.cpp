// The sound controls: tempo, pitch, cents, volume and pan, the T and P toggles and the reset
// button. Each change goes to the session, which passes it to the stream and announces it; the
// sliders and status texts show what it announces.
#include "app/MainForm.h"

namespace brivano::app {

void TfrmMain::tbTempoPositionChanged(double position) {
    m_session->setTempo(position);
}

void TfrmMain::tbPitchPositionChanged(double position) {
    m_session->setPitch(position);
}

void TfrmMain::tbCentsPositionChanged(double position) {
    m_session->setCents(position);
}

void TfrmMain::tbVolumePositionChanged(double position) {
    m_session->setVolume(position);
}

void TfrmMain::tbMixPositionChanged(double position) {
    m_session->setPan(position);
}

void TfrmMain::ToggleTempo() {
    m_session->toggleTempo();
}

void TfrmMain::TogglePitch() {
    m_session->togglePitch();
}

void TfrmMain::SetDefaultSettings() {
    m_session->setDefaults();
}

} // namespace brivano::app
