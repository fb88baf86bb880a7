/*
 * Tests the signature helpers and InstallerFile using keys that SigningKey creates at test time.
 * The first tests cover three things: decoding of public keys and signatures, Ed25519 verification
 * of a single message, and the status VerifyFileSignature gives for a whole file.
 * InstallerFileTest follows the kept installer through its life. begin() opens a device to write
 * into, finish() checks the written bytes against a signature and keeps or drops them, discard()
 * abandons a write, and verifyKept() checks the kept copy again. Each test gets its own temporary
 * data folder and its own random key.
 */
#include "update/Signature.h"
#include "TestCrypto.h"
#include "update/BuildSettings.h"
#include "update/InstallerFile.h"
#include "update/UpdateTexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace brivano::update;
using brivano::test::SigningKey;

namespace {

// This toggles the lowest bit of one byte, the smallest change that must still break a signature.
// The parameter is a copy, so the caller's bytes stay unchanged.
QByteArray flipBit(QByteArray data, qsizetype index) {
    data[index] = static_cast<char>(data[index] ^ 0x01);
    return data;
}

// Returns true only when the file opened and every byte was written.
bool writeFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    // An unreadable file yields a marker text instead of empty bytes, so it cannot match an
    // expected empty content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

TEST(Signature, TheBuiltInKeyIsAUsableEd25519Key) {
    const auto key = DecodePublicKey(kUpdatePublicKey);
    ASSERT_TRUE(key.has_value());
    // A key OpenSSL refuses would make every signature fail; a valid-looking signature must at
    // least be processed (and rejected, since we do not hold the private half).
    EXPECT_FALSE(VerifyEd25519(*key, "installer", QByteArray(64, 'x')));
}

TEST(Signature, DecodesRawOrBase64AndNothingElse) {
    const SigningKey key;
    const QByteArray raw = key.sign("installer");
    struct Case {
        const char* name;
        QByteArray content;
        bool decodes;
    };
    // A raw signature is exactly 64 bytes. The base64 form still decodes with a trailing CR LF,
    // but raw bytes plus a newline are refused, and so are 63 bytes in either form.
    const Case cases[] = {
        {"raw", raw, true},
        {"base64", raw.toBase64(), true},
        {"base64 with line break", raw.toBase64() + "\r\n", true},
        {"raw with line break is neither", raw + "\n", false},
        {"too short", raw.left(63), false},
        {"base64 of too short", raw.left(63).toBase64(), false},
        {"not base64", QByteArray(88, '!'), false},
        {"empty", QByteArray(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = DecodeSignature(c.content);
        EXPECT_EQ(decoded.has_value(), c.decodes);
        if (decoded) {
            EXPECT_EQ(*decoded, raw);
        }
    }
    // A 31-byte key in base64 and plain text are refused, while a 32-byte key in base64 decodes
    // back to its raw bytes.
    EXPECT_FALSE(DecodePublicKey(key.publicKey().left(31).toBase64()).has_value());
    EXPECT_FALSE(DecodePublicKey("not a key").has_value());
    EXPECT_EQ(DecodePublicKey(key.publicKeyBase64()), key.publicKey());
}

TEST(Signature, AcceptsOnlyTheSignedMessageUnderItsKey) {
    const SigningKey key;
    const SigningKey otherKey;
    const QByteArray message = "MZ installer bytes";
    const QByteArray signature = key.sign(message);
    struct Case {
        const char* name;
        QByteArray publicKey;
        QByteArray message;
        QByteArray signature;
        bool valid;
    };
    // Each case changes exactly one input of the genuine triple. An appended zero byte, one
    // flipped bit in byte 40 of the signature, another key, or a one byte shorter key or signature
    // must each fail.
    const Case cases[] = {
        {"genuine", key.publicKey(), message, signature, true},
        {"message changed", key.publicKey(), flipBit(message, 5), signature, false},
        {"message extended", key.publicKey(), message + '\0', signature, false},
        {"signature changed", key.publicKey(), message, flipBit(signature, 40), false},
        {"other key", otherKey.publicKey(), message, signature, false},
        {"signed by other key", key.publicKey(), message, otherKey.sign(message), false},
        {"short signature", key.publicKey(), message, signature.left(63), false},
        {"short key", key.publicKey().left(31), message, signature, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VerifyEd25519(c.publicKey, c.message, c.signature), c.valid);
    }
}

TEST(Signature, ChecksAWholeFile) {
    const SigningKey key;
    QTemporaryDir dir;
    // The content is 300003 bytes, and one case flips only the very last byte, so a check that did
    // not cover the whole file would pass it.
    const QByteArray content = QByteArray(300000, 'a') + "end";
    using S = SignatureStatus;
    struct Case {
        const char* name;
        QByteArray content;
        QByteArray signatureFile;
        QByteArray publicKeyBase64;
        S expected;
    };
    // Several outcomes are pinned down here. An empty file with a signature over empty input is
    // Valid. An empty signature file is Missing, but non-signature bytes such as an HTML page are
    // Invalid. A key that does not decode gives KeyInvalid.
    const Case cases[] = {
        {"raw signature", content, key.sign(content), key.publicKeyBase64(), S::Valid},
        {"base64 signature", content, key.sign(content).toBase64() + '\n', key.publicKeyBase64(),
         S::Valid},
        {"empty file", QByteArray(), key.sign(QByteArray()), key.publicKeyBase64(), S::Valid},
        {"last byte changed", flipBit(content, content.size() - 1), key.sign(content),
         key.publicKeyBase64(), S::Invalid},
        {"no signature", content, QByteArray(), key.publicKeyBase64(), S::Missing},
        {"garbage signature", content, "<html>404</html>", key.publicKeyBase64(), S::Invalid},
        {"damaged key", content, key.sign(content), "AAAA", S::KeyInvalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case rewrites the same path. Opening WriteOnly truncates the file, so no bytes of
        // a longer earlier case remain.
        const QString path = dir.filePath(QStringLiteral("file.bin"));
        ASSERT_TRUE(writeFile(path, c.content));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const SignatureCheck check = VerifyFileSignature(file, c.signatureFile, c.publicKeyBase64);
        EXPECT_EQ(check.status, c.expected);
        // A message is expected exactly when the status is not Valid.
        EXPECT_EQ(check.message.isEmpty(), c.expected == S::Valid);
    }
}

// The kept installer: replaced only by a verified copy, checked again before it is started.
class InstallerFileTest : public ::testing::Test {
protected:
    // This begins a download and writes the content into the device, returning the content so the
    // caller can sign exactly what was written. If begin() fails, it records a test failure and
    // returns empty bytes.
    QByteArray download(InstallerFile& installer, const QByteArray& content) {
        QString error;
        if (!installer.begin(&error)) {
            ADD_FAILURE() << error.toStdString();
            return {};
        }
        installer.device()->write(content);
        return content;
    }
    // Lists the plain files in the SETUP folder under the data folder, which is where
    // InstallerFile keeps its files.
    QStringList setupFolderEntries() const {
        return QDir(m_dir.filePath(QStringLiteral("SETUP"))).entryList(QDir::Files);
    }

    QTemporaryDir m_dir;
    SigningKey m_key;
};

TEST_F(InstallerFileTest, AVerifiedDownloadReplacesTheOlderCopy) {
    InstallerFile installer(m_dir.path() + QStringLiteral("/"));
    // Even with a trailing slash on the data folder, the installer path comes out as
    // SETUP/SetupVXB.exe directly under it.
    EXPECT_EQ(installer.installerPath(), m_dir.filePath(QStringLiteral("SETUP/SetupVXB.exe")));

    const QByteArray first = download(installer, "first installer");
    ASSERT_TRUE(installer.finish(m_key.sign(first), m_key.publicKeyBase64()).valid());
    const QByteArray second = download(installer, "second installer, longer");
    ASSERT_TRUE(installer.finish(m_key.sign(second).toBase64(), m_key.publicKeyBase64()).valid());

    EXPECT_EQ(readFile(installer.installerPath()), second);
    // The kept .sig holds the signature exactly as it was given, here in base64.
    EXPECT_EQ(readFile(installer.signaturePath()), m_key.sign(second).toBase64());
    EXPECT_EQ(setupFolderEntries(),
              (QStringList{QStringLiteral("SetupVXB.exe"), QStringLiteral("SetupVXB.exe.sig")}));
    EXPECT_TRUE(installer.verifyKept(m_key.publicKeyBase64()).valid());
}

TEST_F(InstallerFileTest, ARefusedDownloadLeavesTheOlderCopyAndNoTemporaryFile) {
    InstallerFile installer(m_dir.path());
    const QByteArray good = download(installer, "good installer");
    ASSERT_TRUE(installer.finish(m_key.sign(good), m_key.publicKeyBase64()).valid());

    const QByteArray evil = download(installer, "evil installer");
    // The evil bytes are finished with the good installer's signature, which must not cover them.
    const SignatureCheck refused = installer.finish(m_key.sign(good), m_key.publicKeyBase64());
    EXPECT_EQ(refused.status, SignatureStatus::Invalid);
    EXPECT_EQ(refused.message, QString::fromLatin1(kTextSignatureInvalid));

    // This download is begun but never finished, so discard() must remove its temporary file.
    download(installer, "abandoned installer");
    installer.discard();

    EXPECT_EQ(readFile(installer.installerPath()), good);
    EXPECT_EQ(setupFolderEntries().size(), 2); // no partial files left
    EXPECT_TRUE(installer.verifyKept(m_key.publicKeyBase64()).valid());
}

TEST_F(InstallerFileTest, AKeptCopyThatNoLongerVerifiesIsDeleted) {
    InstallerFile installer(m_dir.path());
    const QByteArray content = download(installer, "installer");
    ASSERT_TRUE(installer.finish(m_key.sign(content), m_key.publicKeyBase64()).valid());
    // The kept installer is overwritten after it was verified, so its .sig no longer matches.
    ASSERT_TRUE(writeFile(installer.installerPath(), "installer, altered afterwards"));

    EXPECT_EQ(installer.verifyKept(m_key.publicKeyBase64()).status, SignatureStatus::Invalid);
    // The failed check removes both kept files, so the next check reports the installer as
    // missing.
    EXPECT_TRUE(setupFolderEntries().isEmpty());

    const SignatureCheck missing = installer.verifyKept(m_key.publicKeyBase64());
    EXPECT_EQ(missing.status, SignatureStatus::FileError);
    EXPECT_EQ(missing.message, QString::fromLatin1(kTextInstallerMissing));
}

TEST_F(InstallerFileTest, AFolderThatCannotBeMadeIsReported) {
    // A data "folder" that is a plain file: no SETUP folder can go inside it, even for root.
    const QString notAFolder = m_dir.filePath(QStringLiteral("plain-file"));
    ASSERT_TRUE(writeFile(notAFolder, "x"));
    struct Case {
        QString dataFolder;
        QString messagePart;
    };
    const Case cases[] = {
        {notAFolder, QStringLiteral("SETUP")},
        // Never the current folder instead.
        {QString(), QStringLiteral("data folder")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataFolder.toStdString());
        InstallerFile installer(c.dataFolder);
        QString error;
        EXPECT_FALSE(installer.begin(&error));
        EXPECT_TRUE(error.contains(c.messagePart)) << error.toStdString();
        // When begin() fails, no device is handed out to write into.
        EXPECT_EQ(installer.device(), nullptr);
    }
    // The empty data folder case must not have created SETUP in the current folder.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("SETUP")));
}
