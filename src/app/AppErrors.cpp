/*
 * Shows a failed write through the given Desktop as an error box captioned with the application
 * title.
 */
#include "app/AppErrors.h"

#include "app/AppTexts.h"
#include "app/Desktop.h"

namespace brivano::app {

void ShowWriteFailure(Desktop& desktop, QWidget* owner, const QString& path) {
    desktop.showError(owner, QString::fromLatin1(kApplicationTitle),
                      QStringLiteral("Unable to write to %1").arg(path));
}

} // namespace brivano::app
