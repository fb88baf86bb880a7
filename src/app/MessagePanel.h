// The message panel: short notices in the bottom right corner of the main window that hide
// themselves after a given time. Free functions with one pending auto-hide timer per program.
//
// GUI thread only. ShowMsgBox and the timer's handler let pending events run once, so callers must
// not count on the window's state being unchanged across them.
#pragma once

#include <QString>

class QTextEdit;
class QTimer;
class QWidget;

namespace brivano::app {

// Size of the panel and its gap to the bottom edge of the client area (above the status bar).
inline constexpr int kMsgBoxWidth = 350;
inline constexpr int kMsgBoxHeight = 75;
inline constexpr int kMsgBoxBottomGap = 20;

// Creates the hidden panel as a child of `clientArea`, anchored to its right and bottom edges.
QTextEdit* CreateMsgBox(QWidget* clientArea);

// Shows `text` ("<br>" and "<BR>" become line breaks; other spellings stay as typed). Cancels the
// previous notice's auto-hide; hides the panel after `durationMs` unless it is 0. The panel is
// painted before this returns.
void ShowMsgBox(QTextEdit* panel, const QString& text, int durationMs);

// Hides the panel. A pending auto-hide is left to fire; it then hides the hidden panel.
void HideMsgBox(QTextEdit* panel);

// The pending auto-hide timer, or null. For tests, which fire it instead of waiting.
QTimer* PendingMsgBoxTimer();

} // namespace brivano::app
