// The update dialog's worker: checks the server's version, downloads the installer with its
// signature, verifies it and keeps it in the data folder. Everything runs asynchronously on the
// GUI thread through the event loop; no call blocks, and every transfer can be cancelled.
//
// Use from the GUI thread only. One operation runs at a time: starting one cancels the running
// one, which then sends no signal.
//
// How the update dialog uses it:
//   - before showing: TestConnection() (ConnectionTest.h); only Disconnected stops with
//     kTextNotConnected;
//   - "Check for Updates": checkVersion() -> versionChecked(): NoAnswer shows nothing,
//     NewerAvailable/UpToDate put `text` into the info label (the link only for NewerAvailable),
//     NotAVersion shows `text` in an error box;
//   - the link: downloadInstaller() -> downloadProgress(total, received) for the bar ->
//     downloadFinished(): when ready() show kTextUpdatesReady and the install button, otherwise
//     show `message` in a box and neither the label nor the button;
//   - "Install New Version": verifyInstaller(), and only when valid() open installerPath();
//   - closing the dialog: cancel() (or destroying the checker).
#pragma once

#include "update/BuildSettings.h"
#include "update/HttpTransfer.h"
#include "update/InstallerFile.h"
#include "update/Signature.h"
#include "update/VersionCheck.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>

namespace brivano::update {

struct UpdateSettings {
    // The server's base address; "/brv/update.txt" and "/download/SetupVXB.exe" hang below it.
    // Without a scheme, HTTPS is used.
    QString baseUrl = QString::fromLatin1(kUpdateBaseUrl);
    // Base64 of the 32-byte Ed25519 public key that installers must be signed for.
    QByteArray publicKeyBase64 = kUpdatePublicKey;
    // The program's own version, compared with the server's.
    QString currentVersion = QString::fromLatin1(kProgramVersion);
    // The program's data folder; the installer goes into its folder "SETUP".
    QString dataFolder;
    // A transfer that receives nothing for this long is aborted as a connection error.
    std::chrono::milliseconds stallTimeout{30000};
};

struct DownloadResult {
    enum class Outcome {
        Ready,            // verified and kept: installerPath is set, message is empty
        ConnectionError,  // message is "Connection Error"
        NotFound,         // message is "Update URL Location not found!"
        InsecureRedirect, // the server sent us from HTTPS to HTTP
        SignatureMissing, // the download was deleted
        SignatureInvalid, // the download was deleted (also when the built-in key is damaged)
        FileError,        // the data folder could not take the file
    };

    Outcome outcome = Outcome::ConnectionError;
    QString message;       // for a message box; empty when ready
    QString installerPath; // the verified installer, only when ready
    bool ready() const { return outcome == Outcome::Ready; }
};

class UpdateChecker : public QObject {
    Q_OBJECT
public:
    explicit UpdateChecker(UpdateSettings settings, QObject* parent = nullptr);
    ~UpdateChecker() override;

    const UpdateSettings& settings() const { return m_settings; }
    QUrl versionUrl() const;
    QUrl installerUrl() const;
    QUrl signatureUrl() const;
    // Where a verified installer is kept (whether or not one is there now).
    QString installerPath() const { return m_installer.installerPath(); }

    // Fetches the version text; versionChecked() follows.
    void checkVersion();
    // Downloads the installer and its signature; downloadProgress() reports the installer's
    // bytes, downloadFinished() follows (at once, before this returns, when the data folder
    // cannot take the file).
    void downloadInstaller();
    // Stops whatever runs; no further signal comes from it, and a partial download is deleted.
    void cancel();
    bool isBusy() const { return m_stage != Stage::Idle; }

    // Checks the kept installer once more, right before it is opened; a copy that fails is
    // deleted. Synchronous: reads the whole file.
    SignatureCheck verifyInstaller() const;

signals:
    void versionChecked(const brivano::update::VersionCheckResult& result);
    // total is -1 while the server has not said the size.
    void downloadProgress(qint64 total, qint64 received);
    void downloadFinished(const brivano::update::DownloadResult& result);

private:
    enum class Stage { Idle, Checking, DownloadingInstaller, DownloadingSignature };

    QUrl resourceUrl(const QString& path) const;
    HttpTransfer* startTransfer(const QUrl& url, const QByteArray& userAgent, QIODevice* sink,
                                qint64 maxInMemory);
    void dropTransfer();
    void onVersionFetched(const TransferResult& result);
    void onInstallerFetched(const TransferResult& result);
    void onSignatureFetched(const TransferResult& result);
    void finishDownload(DownloadResult::Outcome outcome, const QString& message);
    void failDownload(const TransferResult& result);

    UpdateSettings m_settings;
    QNetworkAccessManager m_network;
    InstallerFile m_installer;
    QPointer<HttpTransfer> m_transfer; // a child of this object while it runs
    Stage m_stage = Stage::Idle;
};

} // namespace brivano::update

Q_DECLARE_METATYPE(brivano::update::DownloadResult)
