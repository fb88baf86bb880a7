// Keys made at test time: an Ed25519 signing pair and a self-signed TLS certificate for 127.0.0.1.
#pragma once

#include <QByteArray>
#include <QSslCertificate>
#include <QSslKey>

#include <memory>

namespace brivano::test {

class SigningKey {
public:
    SigningKey(); // a fresh random pair
    ~SigningKey();
    SigningKey(const SigningKey&) = delete;
    SigningKey& operator=(const SigningKey&) = delete;

    QByteArray publicKey() const;                     // 32 raw bytes
    QByteArray publicKeyBase64() const;               // as the build setting holds it
    QByteArray sign(const QByteArray& message) const; // 64 raw bytes

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

struct TlsIdentity {
    QSslCertificate certificate;
    QSslKey privateKey;
};

// A self-signed certificate whose subject alternative name is IP 127.0.0.1.
TlsIdentity MakeLocalhostTlsIdentity();

} // namespace brivano::test
