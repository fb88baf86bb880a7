/*
 * Runs the update checker against a second test server that speaks HTTPS. Its certificate comes
 * from MakeLocalhostTlsIdentity and is trusted by adding it to the process-wide default client
 * configuration. SetUp swaps that default and TearDown puts the saved copy back, so later tests
 * see the original trust store. redirect() turns a path on the TLS server into a 302 pointing
 * elsewhere, and tlsSettings() moves only the base URL onto the TLS server, keeping the fixture's
 * key, version and data folder. The fixture's plain server keeps running and is the HTTP target of
 * the downgrade.
 */
#include "UpdateCheckerFixture.h"

#include <QSslConfiguration>

using namespace brivano::test;
using namespace brivano::update;
using namespace std::chrono_literals;

// Over HTTPS with a certificate made for this test: a redirect to another HTTPS address is
// followed, one down to plain HTTP is refused before anything is asked of the HTTP server.
class UpdateCheckerTlsTest : public UpdateCheckerTest {
protected:
    void SetUp() override {
        UpdateCheckerTest::SetUp();
        const auto identity = brivano::test::MakeLocalhostTlsIdentity();
        // Saved before anything changes so TearDown can restore it, since sockets that set no
        // configuration of their own take this default.
        m_savedClientConfiguration = QSslConfiguration::defaultConfiguration();
        QSslConfiguration client = m_savedClientConfiguration;
        client.addCaCertificate(identity.certificate);
        QSslConfiguration::setDefaultConfiguration(client);

        // Read after setDefaultConfiguration, so it starts from the configuration that already
        // holds the added CA. VerifyNone keeps the server from asking the client for a
        // certificate.
        QSslConfiguration server = QSslConfiguration::defaultConfiguration();
        server.setLocalCertificate(identity.certificate);
        server.setPrivateKey(identity.privateKey);
        server.setPeerVerifyMode(QSslSocket::VerifyNone);
        ASSERT_TRUE(m_tlsServer.listenTls(server));
    }
    void TearDown() override {
        QSslConfiguration::setDefaultConfiguration(m_savedClientConfiguration);
    }

    // Only status and Location are set, so the 302 carries an empty body.
    void redirect(const QByteArray& path, const QString& target) {
        CannedResponse response;
        response.status = 302;
        response.extraHeaders.append({"Location", target.toUtf8()});
        m_tlsServer.setResponse(path, response);
    }

    UpdateSettings tlsSettings() const {
        UpdateSettings s = settings();
        s.baseUrl = m_tlsServer.baseUrl();
        return s;
    }

    TestHttpServer m_tlsServer;
    QSslConfiguration m_savedClientConfiguration;
};

TEST_F(UpdateCheckerTlsTest, FollowsARedirectThatStaysOnHttps) {
    redirect(kVersionPath, m_tlsServer.baseUrl() + QStringLiteral("/brv/moved.txt"));
    CannedResponse moved;
    moved.body = "1.0.4.0";
    m_tlsServer.setResponse("/brv/moved.txt", moved);
    UpdateChecker checker(tlsSettings());
    const CheckRun run = check(checker);
    ASSERT_EQ(run.results.size(), 1);
    EXPECT_EQ(run.results[0].outcome, VersionCheckResult::Outcome::NewerAvailable);
    EXPECT_EQ(m_tlsServer.requestedPaths(), (QList<QByteArray>{kVersionPath, "/brv/moved.txt"}));
}

TEST_F(UpdateCheckerTlsTest, RefusesARedirectFromHttpsToHttp) {
    serveVersion("1.0.4.0");
    serveInstaller(installerBytes(5000)); // genuine, but only reachable over plain HTTP
    // Both redirects point at the plain server, which holds a genuine version and a genuinely
    // signed installer. The outcomes can then only come from refusing the downgrade, not from a
    // missing target.
    redirect(kVersionPath, m_server.baseUrl() + QString::fromLatin1(kVersionPath));
    redirect(kInstallerPath, m_server.baseUrl() + QString::fromLatin1(kInstallerPath));
    UpdateChecker checker(tlsSettings());

    const CheckRun checkRun = check(checker);
    ASSERT_EQ(checkRun.results.size(), 1);
    EXPECT_EQ(checkRun.results[0].outcome, VersionCheckResult::Outcome::NoAnswer);

    const DownloadRun downloadRun = download(checker);
    ASSERT_EQ(downloadRun.results.size(), 1);
    EXPECT_EQ(downloadRun.results[0].outcome, DownloadResult::Outcome::InsecureRedirect);
    EXPECT_EQ(downloadRun.results[0].message, QString::fromLatin1(kTextInsecureRedirect));
    EXPECT_TRUE(setupFolderEntries().isEmpty());

    // The TLS server saw each original request once, and the plain server saw nothing. The refusal
    // therefore happens on the Location header, before any HTTP connection is opened.
    EXPECT_EQ(m_tlsServer.requestedPaths(), (QList<QByteArray>{kVersionPath, kInstallerPath}));
    EXPECT_TRUE(m_server.requests().isEmpty());
}
