// Everything the window asks of the desktop: modal boxes, file dialogs and shell actions. The
// program passes QtDesktop; tests pass a scripted one that records each request and answers it,
// so that nothing ever waits for a person. Boxes show their texts as plain text: many of them
// carry text from outside the program (file names, system and server messages).
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

class QWidget;

namespace brivano::app {

// What a file-open or file-save dialog shows.
struct FileDialogRequest {
    QString title;
    QString directory;       // folder to start in; empty = the dialog's own choice
    QString fileName;        // name proposed in the name field
    QStringList nameFilters; // Qt filter texts, e.g. "mp3  audio (*.mp3)"
    int selectedFilter = 0;  // index into nameFilters
    QString defaultSuffix;   // added to a typed name without one, without the dot
};

class Desktop {
public:
    virtual ~Desktop() = default;

    // A plain notice: captioned with the application title, no icon, one OK button.
    virtual void showNotice(QWidget* owner, const QString& text) = 0;
    // An error box with the error icon and one OK button. An empty caption means the system's
    // default error caption.
    virtual void showError(QWidget* owner, const QString& caption, const QString& text) = 0;
    // An error box without an icon, with the system's default error caption and one OK button.
    virtual void showIconlessError(QWidget* owner, const QString& text) = 0;
    // A question with OK (the default) and Cancel. True for OK; Cancel, Esc and closing the box
    // give false.
    virtual bool confirm(QWidget* owner, const QString& text) = 0;

    // Empty when the user cancels.
    virtual QStringList openFileNames(QWidget* owner, const FileDialogRequest& request) = 0;
    virtual QString saveFileName(QWidget* owner, const FileDialogRequest& request) = 0;

    // Shows the file selected in the file manager, or at least opens its folder.
    virtual void showInFileManager(const QString& path) = 0;
    // Opens an address or a file with its default handler. False when no handler took it.
    virtual bool openUrl(const QUrl& url) = 0;
};

} // namespace brivano::app
