// The real desktop: Qt's message boxes and file dialogs, the freedesktop file-manager interface
// and the default URL handlers.
#pragma once

#include "app/Desktop.h"

namespace brivano::app {

class QtDesktop : public Desktop {
public:
    void showNotice(QWidget* owner, const QString& text) override;
    void showError(QWidget* owner, const QString& caption, const QString& text) override;
    void showIconlessError(QWidget* owner, const QString& text) override;
    bool confirm(QWidget* owner, const QString& text) override;
    QStringList openFileNames(QWidget* owner, const FileDialogRequest& request) override;
    QString saveFileName(QWidget* owner, const FileDialogRequest& request) override;
    void showInFileManager(const QString& path) override;
    bool openUrl(const QUrl& url) override;
};

// The arguments for dbus-send that ask the file manager to show `path` selected.
QStringList ShowItemsArguments(const QString& path);

} // namespace brivano::app
