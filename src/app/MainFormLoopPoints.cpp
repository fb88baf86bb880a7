// The loop pointers' buttons: "Set Start", "Set End" and the four nudges. The session holds the
// pointers in frames and keeps their rules; an accepted change turns its display red.
#include "app/LedDisplay.h"
#include "app/MainForm.h"

#include <QGuiApplication>
#include <QListView>

namespace brivano::app {

practice::NudgeStep TfrmMain::NudgeStepHeld() {
    const Qt::KeyboardModifiers held = QGuiApplication::keyboardModifiers();
    if (held & Qt::ControlModifier)
        return practice::NudgeStep::Hundredth;
    if (held & Qt::ShiftModifier)
        return practice::NudgeStep::Tenth;
    return practice::NudgeStep::Second;
}

void TfrmMain::btnStartPositionClick() {
    if (m_session->setStartToPosition())
        ledPositionStart->setDigitColor(kLedRed);
}

void TfrmMain::btnEndPositionClick() {
    if (!presetsActive())
        return;
    // The playlist's focus handling switches the preset loop off and greys both displays when
    // the focus comes from elsewhere.
    lbPlayList->setFocus(Qt::OtherFocusReason);
    if (m_session->setEndToPosition())
        ledPositionEnd->setDigitColor(kLedRed);
}

void TfrmMain::btnStartMinClick() {
    if (m_session->nudgeStart(-1, NudgeStepHeld()))
        ledPositionStart->setDigitColor(kLedRed);
}

void TfrmMain::btnStartPlusClick() {
    if (m_session->nudgeStart(1, NudgeStepHeld()))
        ledPositionStart->setDigitColor(kLedRed);
}

void TfrmMain::btnEndMinClick() {
    if (m_session->nudgeEnd(-1, NudgeStepHeld()))
        ledPositionEnd->setDigitColor(kLedRed);
}

void TfrmMain::btnEndPlusClick() {
    if (m_session->nudgeEnd(1, NudgeStepHeld()))
        ledPositionEnd->setDigitColor(kLedRed);
}

} // namespace brivano::app
