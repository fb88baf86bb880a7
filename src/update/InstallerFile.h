// The installer's place in the data folder, "SETUP/SetupVXB.exe", with its detached signature
// "SETUP/SetupVXB.exe.sig" beside it.
//
// A new download is written under a temporary name in the same folder and replaces the older
// copy only once it is complete and its signature checked, so a failed or refused download never
// destroys a good copy and never leaves an unchecked file under the installer's name.
#pragma once

#include "update/Signature.h"

#include <QString>
#include <QTemporaryFile>

#include <memory>

namespace brivano::update {

inline constexpr char kSetupFolderName[] = "SETUP";
inline constexpr char kInstallerFileName[] = "SetupVXB.exe";
inline constexpr char kSignatureSuffix[] = ".sig";

class InstallerFile {
public:
    // dataFolder is the program's data folder, with or without a trailing separator.
    explicit InstallerFile(const QString& dataFolder);
    ~InstallerFile();
    InstallerFile(const InstallerFile&) = delete;
    InstallerFile& operator=(const InstallerFile&) = delete;

    QString folder() const { return m_folder; }
    QString installerPath() const;
    QString signaturePath() const;

    // Creates the folder when missing and opens a new temporary file in it. On failure returns
    // false with a message for the user.
    bool begin(QString* errorText);
    // The temporary file being written; valid between begin() and finish() or discard().
    QIODevice* device() const { return m_part.get(); }

    // Checks the temporary file against the signature file's content. When it passes, the
    // signature and the file replace the older copy; when it fails, the temporary file is deleted
    // and the older copy stays as it was.
    SignatureCheck finish(const QByteArray& signatureFileContent, QByteArrayView publicKeyBase64);
    // Deletes the temporary file.
    void discard();

    // Checks the kept copy again, just before it is started. A copy that fails is deleted
    // together with its signature.
    SignatureCheck verifyKept(QByteArrayView publicKeyBase64) const;

private:
    SignatureCheck keep(const QByteArray& signatureFileContent);
    void removeKept() const;

    QString m_folder;
    bool m_dataFolderMissing;
    std::unique_ptr<QTemporaryFile> m_part;
};

} // namespace brivano::update
