#include "app/QtDesktop.h"

#include "app/AppTexts.h"
#include "app/Diagnostics.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>

namespace brivano::app {

namespace {

// Message texts use CR LF line breaks; the widgets want plain LF.
QString displayText(QString text) {
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

// Never rich text: a text such as "<html><body>Error</body></html>" from a server is shown as
// written, not rendered.
void prepareBox(QMessageBox& box) {
    box.setTextFormat(Qt::PlainText);
}

void runBox(QWidget* owner, QMessageBox::Icon icon, const QString& caption, const QString& text) {
    QMessageBox box(icon, caption, displayText(text), QMessageBox::Ok, owner);
    prepareBox(box);
    box.exec();
}

QString errorCaption(const QString& caption) {
    return caption.isEmpty() ? QObject::tr("Error") : caption;
}

void prepareDialog(QFileDialog& dialog, const FileDialogRequest& request) {
    dialog.setNameFilters(request.nameFilters);
    if (request.selectedFilter >= 0 && request.selectedFilter < request.nameFilters.size())
        dialog.selectNameFilter(request.nameFilters[request.selectedFilter]);
    dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
}

} // namespace

void QtDesktop::showNotice(QWidget* owner, const QString& text) {
    runBox(owner, QMessageBox::NoIcon, QString::fromLatin1(kApplicationTitle), text);
}

void QtDesktop::showError(QWidget* owner, const QString& caption, const QString& text) {
    // Every error box is also a line on standard error, for starts from a terminal or a log.
    qCCritical(lcBrivano).noquote() << displayText(text).replace(u'\n', u' ');
    runBox(owner, QMessageBox::Critical, errorCaption(caption), text);
}

void QtDesktop::showIconlessError(QWidget* owner, const QString& text) {
    qCCritical(lcBrivano).noquote() << displayText(text).replace(u'\n', u' ');
    runBox(owner, QMessageBox::NoIcon, errorCaption(QString()), text);
}

bool QtDesktop::confirm(QWidget* owner, const QString& text) {
    QMessageBox box(QMessageBox::Question, QString::fromLatin1(kApplicationTitle),
                    displayText(text), QMessageBox::Ok | QMessageBox::Cancel, owner);
    prepareBox(box);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

QStringList QtDesktop::openFileNames(QWidget* owner, const FileDialogRequest& request) {
    QFileDialog dialog(owner, request.title, request.directory);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    prepareDialog(dialog, request);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
}

QString QtDesktop::saveFileName(QWidget* owner, const FileDialogRequest& request) {
    QFileDialog dialog(owner, request.title, request.directory);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    prepareDialog(dialog, request);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

QStringList ShowItemsArguments(const QString& path) {
    // dbus-send splits array items at commas, so a comma in the URI is sent percent-encoded,
    // which names the same file.
    QString uri = QString::fromUtf8(QUrl::fromLocalFile(path).toEncoded());
    uri.replace(QLatin1Char(','), QLatin1String("%2C"));
    return {QStringLiteral("--session"),
            QStringLiteral("--print-reply"),
            QStringLiteral("--dest=org.freedesktop.FileManager1"),
            QStringLiteral("--type=method_call"),
            QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1.ShowItems"),
            QStringLiteral("array:string:") + uri,
            QStringLiteral("string:")};
}

void QtDesktop::showInFileManager(const QString& path) {
    // No shell: the path goes to dbus-send as one argument. When no file manager answers, the
    // folder is opened instead.
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(path).absolutePath());
    auto* process = new QProcess;
    QObject::connect(process, &QProcess::finished, process,
                     [process, folder](int exitCode, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit || exitCode != 0)
                             QDesktopServices::openUrl(folder);
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, folder](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return; // the finished handler decides
                         QDesktopServices::openUrl(folder);
                         process->deleteLater();
                     });
    process->start(QStringLiteral("dbus-send"), ShowItemsArguments(path));
}

bool QtDesktop::openUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

} // namespace brivano::app
