// The equaliser: one eight-band peaking effect on the current stream, built afresh whenever the
// box's action runs (a click on the box, every load, every start of playback) and set band by
// band from the sliders. Gain of a band = slider position - 9 dB, so the default position 10
// lifts it by 1 dB.
#include "app/EqSlider.h"
#include "app/MainForm.h"

#include <QCheckBox>
#include <array>

namespace brivano::app {

namespace {

constexpr std::array<float, 8> kBandCentres = {30, 64, 115, 250, 560, 1000, 2000, 3000}; // Hz
constexpr float kBandwidth = 0.5f;                                                       // octaves
constexpr int kAllChannels = -1;
// Every band starts at +1 dB before its slider is applied.
constexpr float kStartGain = 1.0f;

} // namespace

void TfrmMain::chkEQClick() {
    m_engine.removeFx(streamChannel, fxEQ);
    if (!chkEQ->isChecked())
        return;
    fxEQ = m_engine.addEqualizer(streamChannel);
    eq.fBandwidth = kBandwidth;
    eq.fQ = 0.0f;
    eq.lChannel = kAllChannels;
    for (int band = 0; band < static_cast<int>(kBandCentres.size()); ++band) {
        eq.lBand = band;
        eq.fCenter = kBandCentres[band];
        eq.fGain = kStartGain;
        m_engine.setEqBand(fxEQ, eq);
    }
    const auto sliders = eqSliders();
    for (int band = 0; band < static_cast<int>(sliders.size()); ++band)
        UpdateEQ(band, sliders[band]->maximum() - sliders[band]->value());
}

void TfrmMain::UpdateEQ(int b, int pos) {
    // The band's centre, bandwidth and channels come back from the effect; without one both
    // calls are refused and nothing changes.
    eq.lBand = b;
    m_engine.getEqBand(fxEQ, eq);
    eq.fGain = static_cast<float>(10 - pos);
    m_engine.setEqBand(fxEQ, eq);
}

} // namespace brivano::app
