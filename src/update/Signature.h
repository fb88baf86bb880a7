// Ed25519 signatures of downloaded installers (OpenSSL libcrypto).
//
// A detached signature file holds the 64 signature bytes either raw or as base64 text
// (blanks and line breaks around the text are allowed); a file of exactly 64 bytes is raw.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

class QFileDevice;

namespace brivano::update {

inline constexpr qsizetype kEd25519PublicKeySize = 32;
inline constexpr qsizetype kEd25519SignatureSize = 64;

// The 32 raw key bytes from their base64 text; nothing when the text is not such a key.
std::optional<QByteArray> DecodePublicKey(QByteArrayView base64);

// The 64 signature bytes from a signature file's content; nothing when it holds neither form.
std::optional<QByteArray> DecodeSignature(const QByteArray& fileContent);

// True only when `signature` is a valid Ed25519 signature of `message` under `publicKey`
// (32 raw bytes). Wrong sizes are simply invalid.
bool VerifyEd25519(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature);

enum class SignatureStatus { Valid, Missing, Invalid, KeyInvalid, FileError };

struct SignatureCheck {
    SignatureStatus status = SignatureStatus::Invalid;
    QString message; // for the user; empty when valid
    bool valid() const { return status == SignatureStatus::Valid; }
};

// Checks the whole content of an open file against a signature file's content. An empty
// signature file counts as missing. The file is mapped rather than read, so a large installer is
// not copied into memory.
SignatureCheck VerifyFileSignature(QFileDevice& file, const QByteArray& signatureFileContent,
                                   QByteArrayView publicKeyBase64);

} // namespace brivano::update
