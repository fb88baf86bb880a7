// The equaliser's controls: the switch and the eight band sliders pass their values to the
// session, which builds the effect on the stream.
#include "app/EqSlider.h"
#include "app/MainForm.h"

#include <QCheckBox>

namespace brivano::app {

void TfrmMain::chkEQClick() {
    m_session->setEqOn(chkEQ->isChecked());
}

void TfrmMain::UpdateEQ(int b, int pos) {
    // `pos` counts from the slider's top: the band value is the slider's own.
    m_session->setEqBand(b, practice::kEqBandMaximum - pos);
}

} // namespace brivano::app
