/*
 * Checks an Ed25519 signature over the whole content of a file with OpenSSL. VerifyFileSignature
 * decodes the base64 public key, then the detached signature, then maps the file and hands its
 * bytes to VerifyEd25519. Each failed step returns its own status and user text. The OpenSSL
 * objects and the file mapping are held by scoped owners, so they are released on every return
 * path. An empty file is verified over an empty message and is never mapped.
 */
#include "update/Signature.h"

#include "update/UpdateTexts.h"

#include <QFileDevice>

#include <openssl/evp.h>

#include <memory>

namespace brivano::update {

namespace {

struct PkeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxDeleter {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// Surrounding whitespace is trimmed, and decoding aborts on any stray character instead of
// skipping it. A decoded result of any other length than `size` is rejected as well: 44 base64
// characters give the 32 key bytes, and 88 give the 64 signature bytes.
std::optional<QByteArray> decodeBase64Exactly(QByteArrayView text, qsizetype size) {
    const auto decoded = QByteArray::fromBase64Encoding(text.trimmed().toByteArray(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != size)
        return std::nullopt;
    return decoded.decoded;
}

// Unmaps on every way out of the check.
class FileMapping {
public:
    // map() yields null on failure; the caller must check data(), and the destructor unmaps only a
    // successful mapping.
    FileMapping(QFileDevice& file, qint64 size) : m_file(file), m_data(file.map(0, size)) {}
    ~FileMapping() {
        if (m_data)
            m_file.unmap(m_data);
    }
    // Copies are forbidden so that two objects never unmap the same pointer.
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;
    const uchar* data() const { return m_data; }

private:
    QFileDevice& m_file;
    uchar* m_data;
};

} // namespace

std::optional<QByteArray> DecodePublicKey(QByteArrayView base64) {
    return decodeBase64Exactly(base64, kEd25519PublicKeySize);
}

std::optional<QByteArray> DecodeSignature(const QByteArray& fileContent) {
    // Exactly 64 bytes are taken as raw. This loses no base64 signature, because 64 base64
    // characters decode to only 48 bytes.
    if (fileContent.size() == kEd25519SignatureSize)
        return fileContent;
    return decodeBase64Exactly(fileContent, kEd25519SignatureSize);
}

bool VerifyEd25519(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature) {
    // Wrong lengths return false here, before OpenSSL is asked to build a key from them.
    if (publicKey.size() != kEd25519PublicKeySize || signature.size() != kEd25519SignatureSize)
        return false;
    const std::unique_ptr<EVP_PKEY, PkeyDeleter> key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.data()),
        static_cast<size_t>(publicKey.size())));
    const std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> ctx(EVP_MD_CTX_new());
    // A failure to create either OpenSSL object counts as not verified.
    if (!key || !ctx)
        return false;
    // Ed25519 hashes internally, so no digest is named and the message goes in one piece.
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Only a return value of 1 means the signature matches; a mismatch and an error both become
    // false.
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            static_cast<size_t>(signature.size()),
                            reinterpret_cast<const unsigned char*>(message.data()),
                            static_cast<size_t>(message.size())) == 1;
}

SignatureCheck VerifyFileSignature(QFileDevice& file, const QByteArray& signatureFileContent,
                                   QByteArrayView publicKeyBase64) {
    // The key is checked first, so a damaged built-in key is reported as KeyInvalid even when the
    // signature is also absent or bad.
    const auto key = DecodePublicKey(publicKeyBase64);
    if (!key)
        return {SignatureStatus::KeyInvalid, QString::fromLatin1(kTextKeyInvalid)};
    if (signatureFileContent.isEmpty())
        return {SignatureStatus::Missing, QString::fromLatin1(kTextSignatureMissing)};
    const auto signature = DecodeSignature(signatureFileContent);
    if (!signature)
        return {SignatureStatus::Invalid, QString::fromLatin1(kTextSignatureInvalid)};

    const qint64 size = file.size();
    bool valid = false;
    // An empty file is verified over an empty view and is never mapped.
    if (size == 0) {
        valid = VerifyEd25519(*key, QByteArrayView(), *signature);
    } else {
        // The mapping lives until the end of this block, so the file is unmapped right after
        // verification and on the early return.
        const FileMapping mapping(file, size);
        if (!mapping.data())
            return {SignatureStatus::FileError,
                    QStringLiteral("%1: %2").arg(file.fileName(), file.errorString())};
        valid = VerifyEd25519(*key, QByteArrayView(mapping.data(), size), *signature);
    }
    if (!valid)
        return {SignatureStatus::Invalid, QString::fromLatin1(kTextSignatureInvalid)};
    return {SignatureStatus::Valid, QString()};
}

} // namespace brivano::update
