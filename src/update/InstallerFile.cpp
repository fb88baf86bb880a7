/*
 * Keeps the downloaded installer and its detached signature in the data folder. begin() opens a
 * temporary file beside the installer, and the caller writes the download into device(). finish()
 * checks that file against the signature; only a passing file goes through keep(), which syncs it,
 * writes the signature atomically and renames the temporary file over the installer. verifyKept()
 * checks the kept pair again before launch, and each failure along the way drops the temporary
 * file through discard().
 */
#include "update/InstallerFile.h"

#include "common/AtomicFile.h"
#include "update/UpdateTexts.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace brivano::update {

namespace {

// Each save failure carries the path in native form and the system's reason.
SignatureCheck fileError(const QString& path, const QString& reason) {
    return {SignatureStatus::FileError, QStringLiteral("Cannot save the update as %1:\n%2")
                                            .arg(QDir::toNativeSeparators(path), reason)};
}

} // namespace

// Only an empty string counts as missing; the folder path is still built, but begin() refuses to
// use it.
InstallerFile::InstallerFile(const QString& dataFolder)
    : m_folder(QDir(dataFolder).filePath(QString::fromLatin1(kSetupFolderName))),
      m_dataFolderMissing(dataFolder.isEmpty()) {}

InstallerFile::~InstallerFile() = default;

QString InstallerFile::installerPath() const {
    return QDir(m_folder).filePath(QString::fromLatin1(kInstallerFileName));
}

QString InstallerFile::signaturePath() const {
    return installerPath() + QString::fromLatin1(kSignatureSuffix);
}

bool InstallerFile::begin(QString* errorText) {
    // A temporary file left from an earlier begin() is deleted first.
    discard();
    // Without a data folder the file would land wherever the program happens to run.
    if (m_dataFolderMissing) {
        if (errorText)
            *errorText = QStringLiteral("The program's data folder is not known.");
        return false;
    }
    if (!QDir().mkpath(m_folder)) {
        if (errorText)
            *errorText = QStringLiteral("Cannot create the folder %1.")
                             .arg(QDir::toNativeSeparators(m_folder));
        return false;
    }
    // QTemporaryFile replaces XXXXXX with a unique part, and the file sits in the installer's own
    // folder, so the later rename stays within one file system.
    auto part = std::make_unique<QTemporaryFile>(installerPath() + QStringLiteral(".XXXXXX.part"));
    if (!part->open()) {
        if (errorText)
            *errorText = fileError(installerPath(), part->errorString()).message;
        return false;
    }
    m_part = std::move(part);
    return true;
}

void InstallerFile::discard() {
    m_part.reset(); // QTemporaryFile removes its file
}

SignatureCheck InstallerFile::finish(const QByteArray& signatureFileContent,
                                     QByteArrayView publicKeyBase64) {
    // finish() without a successful begin(), or called a second time, reports a FileError.
    if (!m_part)
        return fileError(installerPath(), QStringLiteral("no download in progress"));
    // Buffered bytes must reach the file before the signature check reads it.
    if (!m_part->flush()) {
        const QString reason = m_part->errorString();
        discard();
        return fileError(installerPath(), reason);
    }
    const SignatureCheck check =
        VerifyFileSignature(*m_part, signatureFileContent, publicKeyBase64);
    // A refused file is deleted, and the older installer and signature are not touched.
    if (!check.valid()) {
        discard();
        return check;
    }
    return keep(signatureFileContent);
}

SignatureCheck InstallerFile::keep(const QByteArray& signatureFileContent) {
#ifdef Q_OS_UNIX
    // The new copy must be on disk before it takes the old one's name.
    if (::fsync(m_part->handle()) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        discard();
        return fileError(installerPath(), reason);
    }
#endif
    // The signature goes first: should the program stop between the two steps, the old installer
    // meets the new signature and fails its check before it is started, which is the safe side.
    QString reason;
    if (!WriteFileAtomically(signaturePath(), signatureFileContent, &reason)) {
        discard();
        return fileError(signaturePath(), reason);
    }
    // The handle is closed before the file is moved under the installer's name.
    m_part->close();
    std::error_code error;
    // std::filesystem::rename replaces an existing installer, and the error_code form reports
    // failure instead of throwing.
    std::filesystem::rename(QFile::encodeName(m_part->fileName()).toStdString(),
                            QFile::encodeName(installerPath()).toStdString(), error);
    if (error) {
        discard();
        removeKept(); // the new signature does not belong to whatever is left there
        return fileError(installerPath(), QString::fromStdString(error.message()));
    }
    // The temporary name no longer exists after the rename, so auto-removal is switched off before
    // the object is freed.
    m_part->setAutoRemove(false);
    m_part.reset();
    return {SignatureStatus::Valid, QString()};
}

SignatureCheck InstallerFile::verifyKept(QByteArrayView publicKeyBase64) const {
    QFile installer(installerPath());
    if (!installer.open(QIODevice::ReadOnly))
        return {SignatureStatus::FileError, QString::fromLatin1(kTextInstallerMissing)};
    QByteArray signature;
    // A missing or unreadable signature file leaves the signature empty, and the check decides
    // what that means.
    if (QFile signatureFile(signaturePath()); signatureFile.open(QIODevice::ReadOnly))
        signature = signatureFile.readAll();
    const SignatureCheck check = VerifyFileSignature(installer, signature, publicKeyBase64);
    installer.close();
    // Only a failed check deletes the pair; a FileError leaves both files in place for a later
    // try.
    if (!check.valid() && check.status != SignatureStatus::FileError)
        removeKept();
    return check;
}

void InstallerFile::removeKept() const {
    QFile::remove(installerPath());
    QFile::remove(signaturePath());
}

} // namespace brivano::update
