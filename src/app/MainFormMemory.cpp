// Each file's own pitch and equaliser: the two "save" buttons write them into the file's record,
// and applying a preset puts them back when the preference asks for it (the session does both).
// The tempo is never remembered per file.
#include "app/MainForm.h"

namespace brivano::app {

void TfrmMain::btnSavePitchMouseUp() {
    savePitch();
}

void TfrmMain::btnSaveEQMouseUp() {
    saveEQ();
}

void TfrmMain::savePitch() {
    m_session->savePitch();
}

void TfrmMain::saveEQ() {
    m_session->saveEqualizer();
}

void TfrmMain::restoreEqAndPitch() {
    m_session->restoreEqAndPitch();
}

} // namespace brivano::app
