/*
 * Drives the update flow with at most one HttpTransfer at a time, held in m_transfer, with m_stage
 * marking the step. checkVersion fetches the version text into memory and emits versionChecked.
 * downloadInstaller streams the installer into InstallerFile's device, then fetches the signature
 * into memory, then lets InstallerFile verify and keep the file, and emits downloadFinished. Every
 * operation starts with cancel, which drops the running transfer and discards any partial
 * installer. Each finished handler copies what it needs from the transfer before dropping it.
 */
#include "update/UpdateChecker.h"

#include "update/UpdateTexts.h"

#include <QDir>

namespace brivano::update {

namespace {

constexpr char kVersionPath[] = "/brv/update.txt";
constexpr char kInstallerPath[] = "/download/SetupVXB.exe";
constexpr char kVersionUserAgent[] = "WebData";
constexpr char kDownloadUserAgent[] = "WebCopy";
// A version file is one short line; anything far longer is an error page, not a version.
constexpr qint64 kMaxVersionText = 64 * 1024;
// A signature is 64 bytes, or 88 characters of base64 plus a line break.
constexpr qint64 kMaxSignatureFile = 4 * 1024;

QString latin1(const char* text) {
    return QString::fromLatin1(text);
}

} // namespace

UpdateChecker::UpdateChecker(UpdateSettings settings, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)), m_installer(m_settings.dataFolder) {
    // Redirects are followed, except those that go from HTTPS to HTTP.
    m_network.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

UpdateChecker::~UpdateChecker() {
    // A running transfer is stopped and a partial download removed when the checker is destroyed.
    cancel();
}

QUrl UpdateChecker::resourceUrl(const QString& path) const {
    QString base = m_settings.baseUrl.trimmed();
    if (!base.contains(QStringLiteral("://")))
        base.prepend(QStringLiteral("https://"));
    while (base.endsWith(u'/'))
        base.chop(1);
    return QUrl(base + path);
}

QUrl UpdateChecker::versionUrl() const {
    return resourceUrl(latin1(kVersionPath));
}
QUrl UpdateChecker::installerUrl() const {
    return resourceUrl(latin1(kInstallerPath));
}
QUrl UpdateChecker::signatureUrl() const {
    // The signature URL is the installer URL with kSignatureSuffix appended.
    return resourceUrl(latin1(kInstallerPath) + latin1(kSignatureSuffix));
}

// The new transfer is a child of this object and overwrites m_transfer, so every caller drops or
// cancels the previous transfer first.
HttpTransfer* UpdateChecker::startTransfer(const QUrl& url, const QByteArray& userAgent,
                                           QIODevice* sink, qint64 maxInMemory) {
    HttpTransfer::Options options;
    options.userAgent = userAgent;
    options.stallTimeout = m_settings.stallTimeout;
    options.sink = sink;
    options.maxInMemory = maxInMemory;
    m_transfer = new HttpTransfer(m_network, url, std::move(options), this);
    return m_transfer;
}

// Safe to call repeatedly: once m_transfer is cleared, the next call returns at once.
void UpdateChecker::dropTransfer() {
    if (!m_transfer)
        return;
    m_transfer->cancel();
    // Later, because this may run inside the transfer's own finished signal.
    m_transfer->deleteLater();
    m_transfer = nullptr;
}

// The transfer is stopped before the installer is discarded, so nothing keeps writing into the
// discarded device.
void UpdateChecker::cancel() {
    dropTransfer();
    m_installer.discard();
    m_stage = Stage::Idle;
}

void UpdateChecker::checkVersion() {
    cancel();
    m_stage = Stage::Checking;
    HttpTransfer* transfer =
        startTransfer(versionUrl(), kVersionUserAgent, nullptr, kMaxVersionText);
    connect(transfer, &HttpTransfer::finished, this, &UpdateChecker::onVersionFetched);
    transfer->start();
}

void UpdateChecker::onVersionFetched(const TransferResult& result) {
    // The body is read before dropTransfer clears m_transfer.
    const QByteArray body = m_transfer ? m_transfer->body() : QByteArray();
    dropTransfer();
    m_stage = Stage::Idle;

    VersionCheckResult check;
    // A TooLarge answer becomes NotAVersion, and the body the transfer held is shown. Any other
    // failed status keeps the default NoAnswer.
    if (result.status == TransferResult::Status::TooLarge) {
        check.outcome = VersionCheckResult::Outcome::NotAVersion;
        check.serverText = QString::fromUtf8(body);
        check.text = QStringLiteral("The update server's answer is far too long to be a version "
                                    "number.");
    } else if (result.ok()) {
        // An empty successful body still yields NoAnswer inside EvaluateVersionText.
        check = EvaluateVersionText(m_settings.currentVersion, QString::fromUtf8(body));
    } // anything else: no answer, the dialog shows nothing
    emit versionChecked(check);
}

void UpdateChecker::downloadInstaller() {
    cancel();
    QString error;
    // If the data folder cannot take the file, downloadFinished is emitted before this method
    // returns and no transfer starts.
    if (!m_installer.begin(&error)) {
        finishDownload(DownloadResult::Outcome::FileError, error);
        return;
    }
    m_stage = Stage::DownloadingInstaller;
    HttpTransfer* transfer =
        startTransfer(installerUrl(), kDownloadUserAgent, m_installer.device(), 0);
    connect(transfer, &HttpTransfer::progress, this, &UpdateChecker::downloadProgress);
    connect(transfer, &HttpTransfer::finished, this, &UpdateChecker::onInstallerFetched);
    transfer->start();
}

void UpdateChecker::onInstallerFetched(const TransferResult& result) {
    // The installer transfer is dropped before the signature transfer replaces it in m_transfer.
    dropTransfer();
    if (!result.ok()) {
        failDownload(result);
        return;
    }
    m_stage = Stage::DownloadingSignature;
    HttpTransfer* transfer =
        startTransfer(signatureUrl(), kDownloadUserAgent, nullptr, kMaxSignatureFile);
    connect(transfer, &HttpTransfer::finished, this, &UpdateChecker::onSignatureFetched);
    transfer->start();
}

void UpdateChecker::onSignatureFetched(const TransferResult& result) {
    const QByteArray signature = m_transfer ? m_transfer->body() : QByteArray();
    dropTransfer();
    using Status = TransferResult::Status;
    // These two statuses must be handled before the generic failure path. There, NotFound would
    // read "URL not found" and TooLarge "Connection Error", but for a signature they mean missing
    // and invalid.
    if (result.status == Status::NotFound) {
        finishDownload(DownloadResult::Outcome::SignatureMissing, latin1(kTextSignatureMissing));
        return;
    }
    if (result.status == Status::TooLarge) {
        finishDownload(DownloadResult::Outcome::SignatureInvalid, latin1(kTextSignatureInvalid));
        return;
    }
    if (!result.ok()) {
        failDownload(result);
        return;
    }
    // InstallerFile checks the received signature against the file it wrote. KeyInvalid reports
    // the same outcome as a bad signature, but keeps its own message.
    const SignatureCheck check = m_installer.finish(signature, m_settings.publicKeyBase64);
    switch (check.status) {
    case SignatureStatus::Valid:
        finishDownload(DownloadResult::Outcome::Ready, QString());
        return;
    case SignatureStatus::Missing:
        finishDownload(DownloadResult::Outcome::SignatureMissing, check.message);
        return;
    case SignatureStatus::Invalid:
    case SignatureStatus::KeyInvalid:
        finishDownload(DownloadResult::Outcome::SignatureInvalid, check.message);
        return;
    case SignatureStatus::FileError:
        finishDownload(DownloadResult::Outcome::FileError, check.message);
        return;
    }
}

// The switch lists every status, so Ok, ConnectionFailed, Stalled and TooLarge fall through to the
// generic connection error below.
void UpdateChecker::failDownload(const TransferResult& result) {
    using Status = TransferResult::Status;
    switch (result.status) {
    case Status::NotFound:
        finishDownload(DownloadResult::Outcome::NotFound, latin1(kTextUrlNotFound));
        return;
    case Status::InsecureRedirect:
        finishDownload(DownloadResult::Outcome::InsecureRedirect, latin1(kTextInsecureRedirect));
        return;
    case Status::WriteFailed:
        // The message names the installer's path in native separators, followed by the transfer's
        // error text.
        finishDownload(DownloadResult::Outcome::FileError,
                       QStringLiteral("Cannot save the update as %1:\n%2")
                           .arg(QDir::toNativeSeparators(installerPath()), result.errorText));
        return;
    case Status::Ok:
    case Status::ConnectionFailed:
    case Status::Stalled:
    case Status::TooLarge:
        break;
    }
    finishDownload(DownloadResult::Outcome::ConnectionError, latin1(kTextConnectionError));
}

// Only Ready keeps the installer and fills installerPath; every other outcome deletes the
// download.
void UpdateChecker::finishDownload(DownloadResult::Outcome outcome, const QString& message) {
    // Whatever failed, no partial or unchecked file may stay behind.
    if (outcome != DownloadResult::Outcome::Ready)
        m_installer.discard();
    // m_stage is Idle before the signal, so a connected slot sees isBusy() false and may start
    // another operation.
    m_stage = Stage::Idle;
    DownloadResult result;
    result.outcome = outcome;
    result.message = message;
    if (outcome == DownloadResult::Outcome::Ready)
        result.installerPath = installerPath();
    emit downloadFinished(result);
}

// The same built-in key used for the download checks the kept file again.
SignatureCheck UpdateChecker::verifyInstaller() const {
    return m_installer.verifyKept(m_settings.publicKeyBase64);
}

} // namespace brivano::update
