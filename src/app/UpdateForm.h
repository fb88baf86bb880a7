// The update dialog: "Check for Updates" asks the update server for its newest version, the link
// "Download latest Version" fetches the installer with its signature into the data folder's
// "SETUP" folder, and "Install New Version" opens the verified installer and ends the program.
//
// The work itself is done by update::UpdateChecker; this class only shows it. Transfers run
// through the event loop, so the dialog stays responsive, and closing the dialog (OK, the close
// box or Esc) cancels a transfer that is still running.
//
// GUI thread only. The window creates the dialog once and calls checkForUpdates() from its
// "Check For Updates" command; the dialog is then application-modal but does not block the caller.
#pragma once

#include "update/ConnectionTest.h"
#include "update/UpdateChecker.h"

#include <QDialog>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace brivano::app {

class Desktop;

class TfrmUpdate : public QDialog {
    Q_OBJECT
public:
    // `settings` names the server, the key, the program's version, the data folder and the stall
    // time-out. The program passes the build's defaults with its data folder; tests pass a local
    // server, a key made for the test and a short stall time.
    TfrmUpdate(Desktop& desktop, update::UpdateSettings settings, QWidget* parent = nullptr);
    ~TfrmUpdate() override;

    // Only a system that definitely reports no connection keeps the dialog shut: it then shows
    // "You are not connected to the Internet!" and returns false. When the system cannot tell,
    // the check goes on and the transfer finds out.
    static bool ConnectionAllowsCheck(Desktop& desktop, QWidget* owner,
                                      update::Connectivity connectivity);

    // The window's "Check For Updates": the connection test, then showModal().
    void checkForUpdates();
    // Shows the dialog application-modal, centred on the desktop, and returns at once.
    void showModal();
    // Replaces the system's connection test (for tests of the window).
    void setConnectionTest(std::function<update::Connectivity()> test);

    const update::UpdateChecker& checker() const { return m_checker; }

    // Taken when the dialog is shown, and the addresses of the last check and download.
    QString currentVersionString;
    QString updateInfoURL;
    QString updateEXEURL;

    QPushButton* btnCheckForUpdates = nullptr;
    QLabel* lblCurrentVersion = nullptr;
    QLabel* lblInfo = nullptr;
    QLabel* lblDownload = nullptr; // the link, hidden until a newer version is found
    QLabel* lblFile = nullptr;
    QPushButton* btnInstallNewVersion = nullptr; // hidden until a verified download is kept
    QPushButton* btnOK = nullptr;
    QProgressBar* progressBar = nullptr;
    QTimer* TimerInstall = nullptr; // 1000 ms, single shot

    void FormShow();
    void btnCheckForUpdatesClick();
    void lblDownloadMouseUp();
    void btnInstallNewVersionMouseUp();
    void TimerInstallTimer();
    void btnOKClick();
    void CheckVersion();
    void DownloadNewVersion();

signals:
    // The verified installer has been opened: the program should end through its normal way out.
    void quitRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void WebCopyCopyProgress(qint64 total, qint64 received);
    void WebCopyFinished(const update::DownloadResult& result);
    void VersionChecked(const update::VersionCheckResult& result);
    void ShowNothingReady();

    Desktop& m_desktop;
    update::UpdateChecker m_checker;
    std::function<update::Connectivity()> m_connectionTest;
};

} // namespace brivano::app
