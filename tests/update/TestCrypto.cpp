#include "TestCrypto.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace brivano::test {

namespace {

struct PkeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxDeleter {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct X509Deleter {
    void operator()(X509* cert) const { X509_free(cert); }
};
struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct ExtensionDeleter {
    void operator()(X509_EXTENSION* ext) const { X509_EXTENSION_free(ext); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyDeleter>;

void require(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(what);
}

// The QByteArray copies the BIO's bytes, so the result stays valid after the BIO is freed.
QByteArray bioText(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, static_cast<qsizetype>(size));
}

// The extension is built from OpenSSL's config-string form, with the certificate as both issuer
// and subject because it signs itself. X509_add_ext stores its own copy, so ext can be freed when
// the function returns.
void addExtension(X509* cert, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    const std::unique_ptr<X509_EXTENSION, ExtensionDeleter> ext(
        X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
    require(ext && X509_add_ext(cert, ext.get(), -1) == 1, "certificate extension");
}

} // namespace

struct SigningKey::Impl {
    Pkey key;
};

SigningKey::SigningKey() : m_impl(std::make_unique<Impl>()) {
    // Each object generates its own random key pair.
    m_impl->key.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    require(m_impl->key != nullptr, "Ed25519 key generation");
}

SigningKey::~SigningKey() = default;

QByteArray SigningKey::publicKey() const {
    QByteArray raw(32, '\0');
    size_t size = static_cast<size_t>(raw.size());
    // Fails unless exactly 32 bytes come back.
    require(EVP_PKEY_get_raw_public_key(m_impl->key.get(),
                                        reinterpret_cast<unsigned char*>(raw.data()), &size) == 1 &&
                size == 32,
            "raw public key");
    return raw;
}

QByteArray SigningKey::publicKeyBase64() const {
    return publicKey().toBase64();
}

QByteArray SigningKey::sign(const QByteArray& message) const {
    const std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> ctx(EVP_MD_CTX_new());
    // Ed25519 signs the whole message in one pass, so no digest is passed.
    require(ctx && EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, m_impl->key.get()) == 1,
            "sign init");
    QByteArray signature(64, '\0');
    size_t size = static_cast<size_t>(signature.size());
    // Fails unless exactly 64 bytes come back.
    require(EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                           reinterpret_cast<const unsigned char*>(message.constData()),
                           static_cast<size_t>(message.size())) == 1 &&
                size == 64,
            "sign");
    return signature;
}

TlsIdentity MakeLocalhostTlsIdentity() {
    const Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    require(key != nullptr, "EC key generation");

    const std::unique_ptr<X509, X509Deleter> cert(X509_new());
    require(cert != nullptr, "certificate");
    // Version value 2 means X.509 v3, which the extensions added below require.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    // The certificate is valid from one hour in the past until one day ahead.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // Using the subject as issuer makes the certificate self-signed.
    X509_set_issuer_name(cert.get(), name);
    addExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1");
    require(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "certificate signature");

    const std::unique_ptr<BIO, BioDeleter> certPem(BIO_new(BIO_s_mem()));
    const std::unique_ptr<BIO, BioDeleter> keyPem(BIO_new(BIO_s_mem()));
    require(PEM_write_bio_X509(certPem.get(), cert.get()) == 1, "certificate PEM");
    require(PEM_write_bio_PrivateKey(keyPem.get(), key.get(), nullptr, nullptr, 0, nullptr,
                                     nullptr) == 1,
            "key PEM");
    TlsIdentity identity{QSslCertificate(bioText(certPem.get()), QSsl::Pem),
                         QSslKey(bioText(keyPem.get()), QSsl::Ec, QSsl::Pem)};
    require(!identity.certificate.isNull() && !identity.privateKey.isNull(), "Qt TLS identity");
    return identity;
}

} // namespace brivano::test
