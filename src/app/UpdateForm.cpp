#include "app/UpdateForm.h"

#include "app/Desktop.h"
#include "update/UpdateTexts.h"

#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>

#include <limits>

namespace brivano::app {

namespace {

constexpr int kClientWidth = 528;
constexpr int kClientHeight = 211;
constexpr int kProgressHeight = 16;
// The installer is started a moment after the button is let go, so that the button's own
// handling has finished before the program begins to close.
constexpr int kInstallDelayMs = 1000;

QString latin1(const char* text) {
    return QString::fromLatin1(text);
}

QLabel* makeLabel(QWidget* parent, const char* name, const QRect& place) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(place);
    label->setTextFormat(Qt::PlainText);
    // The server's version is shown as received, line break and all: the first line must stay
    // in view in a label one line high.
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

} // namespace

TfrmUpdate::TfrmUpdate(Desktop& desktop, update::UpdateSettings settings, QWidget* parent)
    : QDialog(parent,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_desktop(desktop), m_checker(std::move(settings)),
      m_connectionTest(&update::TestConnection) {
    setObjectName(QStringLiteral("frmUpdate"));
    setWindowTitle(QStringLiteral("Check for Update"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setFixedSize(kClientWidth, kClientHeight);
    CreateControls();

    connect(&m_checker, &update::UpdateChecker::versionChecked, this, &TfrmUpdate::VersionChecked);
    connect(&m_checker, &update::UpdateChecker::downloadProgress, this,
            &TfrmUpdate::WebCopyCopyProgress);
    connect(&m_checker, &update::UpdateChecker::downloadFinished, this,
            &TfrmUpdate::WebCopyFinished);
}

TfrmUpdate::~TfrmUpdate() = default;

void TfrmUpdate::CreateControls() {
    btnCheckForUpdates = new QPushButton(QStringLiteral("Check for Updates"), this);
    btnCheckForUpdates->setObjectName(QStringLiteral("btnCheckForUpdates"));
    btnCheckForUpdates->setGeometry(17, 14, 152, 25);
    connect(btnCheckForUpdates, &QPushButton::clicked, this, &TfrmUpdate::btnCheckForUpdatesClick);

    lblCurrentVersion = makeLabel(this, "lblCurrentVersion", QRect(193, 22, 320, 18));
    lblInfo = makeLabel(this, "lblInfo", QRect(19, 64, 496, 13));

    lblDownload = makeLabel(this, "lblDownload", QRect(19, 95, 494, 17));
    lblDownload->setText(latin1(update::kTextDownloadLink));
    QFont linkFont = font();
    linkFont.setPointSize(10);
    linkFont.setUnderline(true);
    lblDownload->setFont(linkFont);
    QPalette linkPalette = lblDownload->palette();
    linkPalette.setColor(QPalette::WindowText, QColor(0, 0, 255));
    lblDownload->setPalette(linkPalette);
    lblDownload->setCursor(Qt::PointingHandCursor);
    lblDownload->hide();
    lblDownload->installEventFilter(this);

    lblFile = makeLabel(this, "lblFile", QRect(19, 130, 496, 13));

    btnInstallNewVersion = new QPushButton(QStringLiteral("Install New Version"), this);
    btnInstallNewVersion->setObjectName(QStringLiteral("btnInstallNewVersion"));
    btnInstallNewVersion->setGeometry(17, 159, 152, 25);
    btnInstallNewVersion->hide();
    // The left button and the keyboard come through clicked(); the other buttons' releases
    // through the event filter, so that any mouse button starts the installation.
    connect(btnInstallNewVersion, &QPushButton::clicked, this,
            &TfrmUpdate::btnInstallNewVersionMouseUp);
    btnInstallNewVersion->installEventFilter(this);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(420, 159, 100, 25);
    connect(btnOK, &QPushButton::clicked, this, &TfrmUpdate::btnOKClick);

    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setGeometry(0, kClientHeight - kProgressHeight, kClientWidth, kProgressHeight);
    progressBar->setTextVisible(false);
    progressBar->setRange(0, 100);
    progressBar->setValue(0);

    TimerInstall = new QTimer(this);
    TimerInstall->setObjectName(QStringLiteral("TimerInstall"));
    TimerInstall->setInterval(kInstallDelayMs);
    TimerInstall->setSingleShot(true);
    connect(TimerInstall, &QTimer::timeout, this, &TfrmUpdate::TimerInstallTimer);
}

bool TfrmUpdate::ConnectionAllowsCheck(Desktop& desktop, QWidget* owner,
                                       update::Connectivity connectivity) {
    if (connectivity != update::Connectivity::Disconnected)
        return true;
    desktop.showNotice(owner, latin1(update::kTextNotConnected));
    return false;
}

void TfrmUpdate::checkForUpdates() {
    if (!ConnectionAllowsCheck(m_desktop, parentWidget(), m_connectionTest()))
        return;
    showModal();
}

void TfrmUpdate::setConnectionTest(std::function<update::Connectivity()> test) {
    m_connectionTest = std::move(test);
}

void TfrmUpdate::showModal() {
    setWindowModality(Qt::ApplicationModal);
    if (const QScreen* screen = parentWidget() ? parentWidget()->screen() : this->screen()) {
        // The client area is placed, not the frame, whose size is only known once shown.
        QRect client(QPoint(), size());
        client.moveCenter(screen->availableGeometry().center());
        setGeometry(client);
    }
    show();
}

void TfrmUpdate::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TfrmUpdate::hideEvent(QHideEvent* event) {
    // Whatever closed the dialog, no transfer may run on unseen. A running install timer is
    // left alone: the user asked for the installation before closing.
    if (!event->spontaneous() && m_checker.isBusy()) {
        m_checker.cancel();
        progressBar->setRange(0, 100);
        progressBar->setValue(0);
    }
    QDialog::hideEvent(event);
}

bool TfrmUpdate::eventFilter(QObject* watched, QEvent* event) {
    const bool ours = watched == lblDownload || watched == btnInstallNewVersion;
    if (ours && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const bool inside =
            static_cast<QWidget*>(watched)->rect().contains(mouse->position().toPoint());
        if (watched == lblDownload && inside) {
            lblDownloadMouseUp();
            return true;
        }
        if (watched == btnInstallNewVersion && inside && mouse->button() != Qt::LeftButton)
            btnInstallNewVersionMouseUp();
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmUpdate::FormShow() {
    lblDownload->hide();
    lblInfo->clear();
    // lblFile, the install button and the progress bar keep what the last showing left, so a
    // download made earlier can still be installed until the next check.
    currentVersionString = m_checker.settings().currentVersion;
    lblCurrentVersion->setText(latin1(update::kTextCurrentVersion) + currentVersionString);
    raise();
    activateWindow();
}

void TfrmUpdate::btnCheckForUpdatesClick() {
    CheckVersion();
}

void TfrmUpdate::CheckVersion() {
    lblDownload->hide();
    lblInfo->clear();
    ShowNothingReady();
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    updateInfoURL = m_checker.versionUrl().toString();
    m_checker.checkVersion();
}

void TfrmUpdate::VersionChecked(const update::VersionCheckResult& result) {
    using Outcome = update::VersionCheckResult::Outcome;
    switch (result.outcome) {
    case Outcome::NoAnswer:
        // No server, an error status or an empty file: the check ends without a result.
        return;
    case Outcome::NewerAvailable:
        lblInfo->setText(result.text);
        lblDownload->show();
        return;
    case Outcome::UpToDate:
        lblInfo->setText(result.text);
        return;
    case Outcome::NotAVersion:
        m_desktop.showError(this, QString(), result.text);
        return;
    }
}

void TfrmUpdate::lblDownloadMouseUp() {
    DownloadNewVersion();
}

void TfrmUpdate::DownloadNewVersion() {
    ShowNothingReady();
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    updateEXEURL = m_checker.installerUrl().toString();
    m_checker.downloadInstaller();
}

void TfrmUpdate::WebCopyCopyProgress(qint64 total, qint64 received) {
    if (total < 0) {
        // The server has not said the size: a busy bar until it does.
        progressBar->setRange(0, 0);
        return;
    }
    constexpr qint64 kIntMax = std::numeric_limits<int>::max();
    // A progress bar counts in int; an installer past 2 GiB is shown in KiB.
    const qint64 scale = total > kIntMax ? 1024 : 1;
    progressBar->setRange(0, static_cast<int>(total / scale));
    progressBar->setValue(static_cast<int>(std::min(received, total) / scale));
}

void TfrmUpdate::WebCopyFinished(const update::DownloadResult& result) {
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    if (!result.ready()) {
        // The offer was withdrawn when the download began, and stays withdrawn.
        if (result.outcome == update::DownloadResult::Outcome::ConnectionError ||
            result.outcome == update::DownloadResult::Outcome::NotFound)
            m_desktop.showNotice(this, result.message);
        else
            m_desktop.showError(this, QString(), result.message);
        return;
    }
    lblFile->setText(latin1(update::kTextUpdatesReady));
    btnInstallNewVersion->show();
}

void TfrmUpdate::ShowNothingReady() {
    lblFile->clear();
    btnInstallNewVersion->hide();
    // An installation asked for a moment ago is off as well once the offer is withdrawn.
    TimerInstall->stop();
}

void TfrmUpdate::btnInstallNewVersionMouseUp() {
    TimerInstall->start();
}

void TfrmUpdate::TimerInstallTimer() {
    TimerInstall->stop();
    // The kept copy is checked again right before it is opened: the file may have been changed
    // on disk since the download. A copy that fails is deleted by the check.
    const update::SignatureCheck check = m_checker.verifyInstaller();
    if (!check.valid()) {
        ShowNothingReady();
        m_desktop.showError(this, QString(), check.message);
        return;
    }
    const QString installer = m_checker.installerPath();
    // Ending the program is only right once the installer is on its way; otherwise the musician
    // is told where the download is and the program keeps running.
    if (!m_desktop.openUrl(QUrl::fromLocalFile(installer))) {
        m_desktop.showError(this, QString(),
                            QString::fromUtf8(update::kTextInstallerNotStarted)
                                .arg(QDir::toNativeSeparators(installer)));
        return;
    }
    accept();
    emit quitRequested();
}

void TfrmUpdate::btnOKClick() {
    accept();
}

} // namespace brivano::app
