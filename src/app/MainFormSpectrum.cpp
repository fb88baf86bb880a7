// The spectrum timer: one frame per tick while the stream plays and the spectrum preference is on;
// otherwise the last frame stays on screen.
#include "app/MainForm.h"
#include "app/PreferencesDialog.h"
#include "app/RadioGroup.h"

#include <algorithm>

namespace brivano::app {

void TfrmMain::TimerRenderTimer() {
    if (!spectrum || !frmPreferences || frmPreferences->rgSpectrum->itemIndex() == 0)
        return; // "Do not Show"
    if (m_session->state() != audio::PlaybackState::Playing)
        return;
    std::array<float, audio::kFftBins> magnitudes{};
    if (!m_engine.getFft(m_session->stream(), magnitudes))
        return;
    spectrum::TFFTData data{};
    std::copy(magnitudes.begin(), magnitudes.end(), data.begin());
    spectrum->Draw(data, 0, 0);
    paintFrame->update();
}

} // namespace brivano::app
