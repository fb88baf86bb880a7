// The About dialog: the program's name, a link to the maker's website and a link that starts a new
// e-mail to support. Both links go through Desktop::openUrl, which hands them to the desktop's
// default browser or mail program.
//
// There is no self-closing timer: the dialog holds links to read and click, and closing it under
// the user's pointer would only get in the way. It stays until "OK", Esc or the close box.
//
// GUI thread only. The window creates the dialog once and calls showModal() from "About...".
#pragma once

#include "update/BuildSettings.h"

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class QUrl;

namespace brivano::app {

class Desktop;

// The two addresses are settings of the build; the shown link texts are the addresses themselves.
struct AboutLinks {
    QString website = QString::fromLatin1(update::kWebsiteUrl);
    QString supportEmail = QString::fromLatin1(update::kSupportEmail);
};

class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAbout(Desktop& desktop, QWidget* parent = nullptr, AboutLinks links = {});

    // Shows the dialog application-modal, centred on its parent (or the screen), with the focus
    // on "OK", and returns at once.
    void showModal();

    // Asks the desktop to open an address with its default handler. Also the window's
    // "Brivano Website" command, through openWebsite().
    void OpenURL(const QString& address);
    void openWebsite();
    // "mailto:<support address>?subject=Brivano&body=": a new, empty message to support.
    QUrl supportMailUrl() const;

    QLabel* lblProductName = nullptr;
    QLabel* lblWebsiteCaption = nullptr; // "web-site:"
    QLabel* Label6 = nullptr;            // the website link
    QLabel* lblSupportCaption = nullptr; // "support:"
    QLabel* Label7 = nullptr;            // the support link
    QPushButton* btnOK = nullptr;

    void FormShow();
    void btnOKClick();
    void Label6MouseUp();
    void Label7MouseUp();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    QLabel* makeLink(const QString& text, QPoint at, const char* name);

    Desktop& m_desktop;
    AboutLinks m_links;
};

} // namespace brivano::app
