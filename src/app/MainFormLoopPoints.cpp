// The loop pointers: "Set Start", "Set End" and the four one-second nudges. The two pointer
// displays are the pointers' only home; a pointer is its display's time value in whole seconds,
// so pointers of an hour or more move the position to the right place too.
#include "app/LedDisplay.h"
#include "app/MainForm.h"
#include "app/MessagePanel.h"
#include "common/TimeValue.h"
#include "presets/LoopPoints.h"

#include <QListWidget>
#include <algorithm>
#include <limits>

namespace brivano::app {

namespace {

double TimeOf(std::int64_t seconds) {
    return SecondsToTime(static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(seconds, 0, std::numeric_limits<std::uint32_t>::max())));
}

} // namespace

std::int64_t TfrmMain::startPointer() const {
    return TimeToSeconds(ledPositionStart->time());
}

std::int64_t TfrmMain::endPointer() const {
    return TimeToSeconds(ledPositionEnd->time());
}

void TfrmMain::setStartPointer(std::int64_t seconds) {
    ledPositionStart->setTime(TimeOf(seconds));
}

void TfrmMain::setEndPointer(std::int64_t seconds) {
    ledPositionEnd->setTime(TimeOf(seconds));
}

std::int64_t TfrmMain::pointerCandidate() const {
    const std::int64_t frames = m_engine.positionFrames(streamChannel);
    return presets::PointerFromPosition(m_engine.framesToSeconds(streamChannel, frames));
}

void TfrmMain::movePositionToPointer(std::int64_t seconds) {
    // Playback goes on, or stays paused or stopped, as it was.
    m_engine.setPosition(streamChannel,
                         m_engine.secondsToFrames(streamChannel, static_cast<double>(seconds)));
}

void TfrmMain::btnStartPositionClick() {
    if (!presetsActive())
        return;
    const presets::PointerChange change =
        presets::SetStartPointer(pointerCandidate(), endPointer());
    if (!change.value) {
        ShowMsgBox(msgbox, change.message, presets::kLoopMessageMs);
        return;
    }
    setStartPointer(*change.value);
    ledPositionStart->setDigitColor(kLedRed);
}

void TfrmMain::btnEndPositionClick() {
    if (!presetsActive())
        return;
    // The playlist's focus handling switches the preset loop off and greys both displays when
    // the focus comes from elsewhere.
    lbPlayList->setFocus(Qt::OtherFocusReason);
    const presets::PointerChange change =
        presets::SetEndPointer(pointerCandidate(), startPointer());
    if (!change.value) {
        ShowMsgBox(msgbox, change.message, presets::kLoopMessageMs);
        return;
    }
    setEndPointer(*change.value);
    ledPositionEnd->setDigitColor(kLedRed);
}

void TfrmMain::nudgeStart(std::optional<std::int64_t> start) {
    if (!start)
        return;
    setStartPointer(*start);
    ledPositionStart->setDigitColor(kLedRed);
    movePositionToPointer(*start);
}

void TfrmMain::nudgeEnd(std::optional<std::int64_t> end) {
    if (!end)
        return;
    setEndPointer(*end);
    ledPositionEnd->setDigitColor(kLedRed);
    movePositionToPointer(*end);
}

void TfrmMain::btnStartMinClick() {
    if (presetsActive())
        nudgeStart(presets::NudgeStartDown(startPointer()));
}

void TfrmMain::btnStartPlusClick() {
    if (presetsActive())
        nudgeStart(presets::NudgeStartUp(startPointer(), endPointer()));
}

void TfrmMain::btnEndMinClick() {
    if (presetsActive())
        nudgeEnd(presets::NudgeEndDown(endPointer(), startPointer()));
}

void TfrmMain::btnEndPlusClick() {
    if (presetsActive())
        nudgeEnd(presets::NudgeEndUp(endPointer(), TimeToSeconds(songLength)));
}

} // namespace brivano::app
