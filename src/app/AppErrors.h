// Error reports shared by the window and its dialogs.
#pragma once

#include <QString>

class QWidget;

namespace brivano::app {

class Desktop;

// "Unable to write to <path>" in an error box captioned with the application title.
void ShowWriteFailure(Desktop& desktop, QWidget* owner, const QString& path);

} // namespace brivano::app
