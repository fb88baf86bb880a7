#include "update/UpdateChecker.h"
#include "TestCrypto.h"
#include "TestHttpServer.h"
#include "update/UpdateTexts.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

using namespace brivano::update;
using namespace std::chrono_literals;
using brivano::test::CannedResponse;
using brivano::test::SigningKey;
using brivano::test::TestHttpServer;

namespace {

// An upper bound only: every wait ends as soon as its signal has come.
constexpr int kWaitLimitMs = 20000;

const QByteArray kVersionPath = "/brv/update.txt";
const QByteArray kInstallerPath = "/download/SetupVXB.exe";
const QByteArray kSignaturePath = "/download/SetupVXB.exe.sig";

QByteArray installerBytes(qsizetype size) {
    QByteArray data(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        data[i] = static_cast<char>((i * 131 + i / 977) & 0xFF);
    return data;
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct CheckRun {
    QList<VersionCheckResult> results;
};

struct DownloadRun {
    QList<DownloadResult> results;
    QList<QPair<qint64, qint64>> progress; // (total, received)
};

} // namespace

class UpdateCheckerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_server.listen()); }

    UpdateSettings settings(std::chrono::milliseconds stall = 10s) const {
        UpdateSettings s;
        s.baseUrl = m_server.baseUrl();
        s.publicKeyBase64 = m_key.publicKeyBase64();
        s.currentVersion = QStringLiteral("1.0.3.0");
        s.dataFolder = m_dir.path();
        s.stallTimeout = stall;
        return s;
    }

    void serveVersion(const QByteArray& text) {
        CannedResponse response;
        response.body = text;
        m_server.setResponse(kVersionPath, response);
    }

    // Serves an installer with a genuine raw signature; tests then spoil what they need.
    void serveInstaller(const QByteArray& content, qsizetype chunkSize = 0) {
        CannedResponse installer;
        installer.body = content;
        installer.chunkSize = chunkSize;
        m_server.setResponse(kInstallerPath, installer);
        CannedResponse signature;
        signature.body = m_key.sign(content);
        m_server.setResponse(kSignaturePath, signature);
    }

    CheckRun check(UpdateChecker& checker) {
        CheckRun run;
        const auto connection = QObject::connect(
            &checker, &UpdateChecker::versionChecked,
            [&run](const VersionCheckResult& result) { run.results.append(result); });
        checker.checkVersion();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !run.results.isEmpty(); }, kWaitLimitMs));
        QObject::disconnect(connection);
        EXPECT_FALSE(checker.isBusy());
        return run;
    }

    DownloadRun download(UpdateChecker& checker,
                         const std::function<void(qint64, qint64)>& onProgress = {}) {
        DownloadRun run;
        const auto progress = QObject::connect(&checker, &UpdateChecker::downloadProgress,
                                               [&run, &onProgress](qint64 total, qint64 received) {
                                                   run.progress.append({total, received});
                                                   if (onProgress)
                                                       onProgress(total, received);
                                               });
        const auto finished =
            QObject::connect(&checker, &UpdateChecker::downloadFinished,
                             [&run](const DownloadResult& result) { run.results.append(result); });
        checker.downloadInstaller();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !run.results.isEmpty(); }, kWaitLimitMs));
        QObject::disconnect(progress);
        QObject::disconnect(finished);
        EXPECT_FALSE(checker.isBusy());
        return run;
    }

    QString setupFolder() const { return m_dir.filePath(QStringLiteral("SETUP")); }
    QStringList setupFolderEntries() const {
        return QDir(setupFolder()).entryList(QDir::Files | QDir::Hidden);
    }

    QTemporaryDir m_dir;
    SigningKey m_key;
    TestHttpServer m_server;
};

TEST_F(UpdateCheckerTest, ResourceAddressesHangBelowTheBase) {
    struct Case {
        const char* base;
        const char* versionUrl;
    };
    const Case cases[] = {
        {"https://updates.example", "https://updates.example/brv/update.txt"},
        {"https://updates.example/", "https://updates.example/brv/update.txt"},
        {"updates.example", "https://updates.example/brv/update.txt"},
        {"http://127.0.0.1:8080/mirror/", "http://127.0.0.1:8080/mirror/brv/update.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        UpdateSettings s;
        s.baseUrl = QString::fromLatin1(c.base);
        const UpdateChecker checker(s);
        EXPECT_EQ(checker.versionUrl().toString(), QString::fromLatin1(c.versionUrl));
        const QString installer = QString::fromLatin1(c.versionUrl)
                                      .replace(QStringLiteral("/brv/update.txt"),
                                               QStringLiteral("/download/SetupVXB.exe"));
        EXPECT_EQ(checker.installerUrl().toString(), installer);
        EXPECT_EQ(checker.signatureUrl().toString(), installer + QStringLiteral(".sig"));
    }
    EXPECT_EQ(UpdateChecker(UpdateSettings()).versionUrl().scheme(), QStringLiteral("https"));
}

TEST_F(UpdateCheckerTest, ComparesTheServersVersion) {
    using Outcome = VersionCheckResult::Outcome;
    struct Case {
        QByteArray served;
        Outcome outcome;
        QString text;
    };
    const Case cases[] = {
        {"1.0.4.0\r\n", Outcome::NewerAvailable,
         QStringLiteral("New Version Available: 1.0.4.0\r\n")},
        {"1.0.3.0", Outcome::UpToDate, QString::fromLatin1(kTextLatestVersion)},
        {"0.9.9.9\n", Outcome::UpToDate, QString::fromLatin1(kTextLatestVersion)},
        {"1.0.10.0", Outcome::NewerAvailable, QStringLiteral("New Version Available: 1.0.10.0")},
        {"<html><body>Maintenance</body></html>", Outcome::NotAVersion,
         QStringLiteral("'<html><body>Maintenance</body></html>' is not a valid version number.\n"
                        "A version is made of numbers separated by dots, for example 1.0.4.0.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.served.toStdString());
        serveVersion(c.served);
        UpdateChecker checker(settings());
        const CheckRun run = check(checker);
        ASSERT_EQ(run.results.size(), 1);
        EXPECT_EQ(run.results[0].outcome, c.outcome);
        EXPECT_EQ(run.results[0].text, c.text);
        EXPECT_EQ(run.results[0].serverText, QString::fromUtf8(c.served));
    }
    // Every request named the version agent and asked past any cache.
    for (const auto& request : m_server.requests()) {
        EXPECT_EQ(request.path, kVersionPath);
        EXPECT_EQ(request.headers.value("user-agent"), "WebData");
        EXPECT_EQ(request.headers.value("cache-control"), "no-cache");
    }
    EXPECT_EQ(m_server.requests().size(), static_cast<qsizetype>(std::size(cases)));
}

TEST_F(UpdateCheckerTest, ACheckWithoutAnAnswerEndsSilently) {
    struct Case {
        const char* name;
        std::function<void(TestHttpServer&, UpdateSettings&)> arrange;
    };
    const Case cases[] = {
        {"empty file", [](TestHttpServer& server,
                          UpdateSettings&) { server.setResponse(kVersionPath, CannedResponse{}); }},
        {"not found", [](TestHttpServer&, UpdateSettings&) {}},
        {"server error",
         [](TestHttpServer& server, UpdateSettings&) {
             CannedResponse response;
             response.status = 500;
             response.body = "1.0.9.0"; // an error page's body is never taken for a version
             server.setResponse(kVersionPath, response);
         }},
        {"connection refused",
         [](TestHttpServer&, UpdateSettings& s) {
             s.baseUrl =
                 QStringLiteral("http://127.0.0.1:%1").arg(brivano::test::UnusedLocalPort());
         }},
        {"stalled server",
         [](TestHttpServer& server, UpdateSettings& s) {
             CannedResponse response;
             response.stall = true;
             server.setResponse(kVersionPath, response);
             s.stallTimeout = 300ms;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateSettings s = settings();
        c.arrange(m_server, s);
        UpdateChecker checker(s);
        const CheckRun run = check(checker);
        ASSERT_EQ(run.results.size(), 1);
        EXPECT_EQ(run.results[0].outcome, VersionCheckResult::Outcome::NoAnswer);
        EXPECT_TRUE(run.results[0].text.isEmpty());
    }
}

TEST_F(UpdateCheckerTest, DownloadsWithProgressAndKeepsTheVerifiedInstaller) {
    // Pieces 150 ms apart: the network layer reports progress at most every 100 ms, so this
    // gives one report per piece or so, and a final one.
    const QByteArray content = installerBytes(6 * 16 * 1024);
    serveInstaller(content, 16 * 1024);
    m_server.sendChunksEvery(150);
    UpdateChecker checker(settings());
    const DownloadRun run = download(checker);

    ASSERT_EQ(run.results.size(), 1);
    const DownloadResult& result = run.results[0];
    EXPECT_EQ(result.outcome, DownloadResult::Outcome::Ready);
    EXPECT_TRUE(result.message.isEmpty());
    EXPECT_EQ(result.installerPath, QDir(setupFolder()).filePath(QStringLiteral("SetupVXB.exe")));
    EXPECT_EQ(readFile(result.installerPath), content);

    ASSERT_GE(run.progress.size(), 3);
    qint64 previous = 0;
    for (const auto& [total, received] : run.progress) {
        EXPECT_EQ(total, content.size());
        EXPECT_GE(received, previous);
        previous = received;
    }
    EXPECT_EQ(run.progress.last().second, content.size());

    EXPECT_EQ(m_server.requestedPaths(), (QList<QByteArray>{kInstallerPath, kSignaturePath}));
    for (const auto& request : m_server.requests()) {
        EXPECT_EQ(request.headers.value("user-agent"), "WebCopy");
        EXPECT_EQ(request.headers.value("cache-control"), "no-cache");
    }
    EXPECT_EQ(setupFolderEntries(),
              (QStringList{QStringLiteral("SetupVXB.exe"), QStringLiteral("SetupVXB.exe.sig")}));
    EXPECT_TRUE(checker.verifyInstaller().valid());
}

TEST_F(UpdateCheckerTest, AFailedOrRefusedDownloadLeavesNothingReady) {
    using Outcome = DownloadResult::Outcome;
    const QByteArray content = installerBytes(40000);
    struct Case {
        const char* name;
        std::function<void(TestHttpServer&, UpdateSettings&, const SigningKey&)> spoil;
        Outcome outcome;
        const char* message;
    };
    const auto status = [](const QByteArray& path, int code) {
        return [path, code](TestHttpServer& server, UpdateSettings&, const SigningKey&) {
            CannedResponse response;
            response.status = code;
            response.body = "<html>error</html>";
            server.setResponse(path, response);
        };
    };
    const auto signature = [](std::function<QByteArray(const SigningKey&)> make) {
        return [make](TestHttpServer& server, UpdateSettings&, const SigningKey& key) {
            CannedResponse response;
            response.body = make(key);
            server.setResponse(kSignaturePath, response);
        };
    };
    const Case cases[] = {
        {"installer not found", status(kInstallerPath, 404), Outcome::NotFound, kTextUrlNotFound},
        {"installer gone", status(kInstallerPath, 410), Outcome::NotFound, kTextUrlNotFound},
        {"server error", status(kInstallerPath, 500), Outcome::ConnectionError,
         kTextConnectionError},
        {"connection refused",
         [](TestHttpServer&, UpdateSettings& s, const SigningKey&) {
             s.baseUrl =
                 QStringLiteral("http://127.0.0.1:%1").arg(brivano::test::UnusedLocalPort());
         },
         Outcome::ConnectionError, kTextConnectionError},
        {"signature not found", status(kSignaturePath, 404), Outcome::SignatureMissing,
         kTextSignatureMissing},
        {"signature empty", signature([](const SigningKey&) { return QByteArray(); }),
         Outcome::SignatureMissing, kTextSignatureMissing},
        {"signature by another key",
         signature([content](const SigningKey&) { return SigningKey().sign(content); }),
         Outcome::SignatureInvalid, kTextSignatureInvalid},
        {"signature of other content",
         signature([](const SigningKey& key) { return key.sign("another installer"); }),
         Outcome::SignatureInvalid, kTextSignatureInvalid},
        {"signature file far too long",
         signature([](const SigningKey&) { return QByteArray(5000, 'A'); }),
         Outcome::SignatureInvalid, kTextSignatureInvalid},
        {"signature server error", status(kSignaturePath, 500), Outcome::ConnectionError,
         kTextConnectionError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serveInstaller(content);
        UpdateSettings s = settings();
        c.spoil(m_server, s, m_key);
        UpdateChecker checker(s);
        const DownloadRun run = download(checker);
        ASSERT_EQ(run.results.size(), 1);
        EXPECT_EQ(run.results[0].outcome, c.outcome);
        EXPECT_EQ(run.results[0].message, QString::fromLatin1(c.message));
        EXPECT_FALSE(run.results[0].ready());
        EXPECT_TRUE(run.results[0].installerPath.isEmpty());
        EXPECT_TRUE(setupFolderEntries().isEmpty())
            << setupFolderEntries().join(u' ').toStdString();
        EXPECT_EQ(checker.verifyInstaller().status, SignatureStatus::FileError);
    }
}

TEST_F(UpdateCheckerTest, AnOlderCopySurvivesARefusedDownload) {
    const QByteArray older = installerBytes(1000);
    serveInstaller(older);
    UpdateChecker checker(settings());
    ASSERT_TRUE(download(checker).results.value(0).ready());

    const QByteArray newer = installerBytes(2000);
    serveInstaller(newer);
    CannedResponse forged;
    forged.body = SigningKey().sign(newer);
    m_server.setResponse(kSignaturePath, forged);
    EXPECT_EQ(download(checker).results.value(0).outcome,
              DownloadResult::Outcome::SignatureInvalid);

    EXPECT_EQ(readFile(checker.installerPath()), older);
    EXPECT_TRUE(checker.verifyInstaller().valid());
}

TEST_F(UpdateCheckerTest, AStalledTransferIsAbortedAsAConnectionError) {
    const QByteArray content = installerBytes(64 * 1024);
    struct Case {
        const char* name;
        int chunksBeforeStall; // -1: nothing at all after the request
    };
    const Case cases[] = {{"no answer at all", -1}, {"stops in the middle of the body", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CannedResponse response;
        response.body = content;
        if (c.chunksBeforeStall < 0) {
            response.stall = true;
        } else {
            response.chunkSize = 8 * 1024;
            response.chunksBeforeStall = c.chunksBeforeStall;
        }
        m_server.setResponse(kInstallerPath, response);
        UpdateChecker checker(settings(300ms));
        QElapsedTimer clock;
        clock.start();
        const DownloadRun run = download(checker);
        ASSERT_EQ(run.results.size(), 1);
        EXPECT_GE(clock.elapsed(), 300);
        EXPECT_EQ(run.results[0].outcome, DownloadResult::Outcome::ConnectionError);
        EXPECT_EQ(run.results[0].message, QString::fromLatin1(kTextConnectionError));
        EXPECT_EQ(m_server.requestedPaths().last(), kInstallerPath);
        EXPECT_TRUE(setupFolderEntries().isEmpty());
    }
}

TEST_F(UpdateCheckerTest, DataThatKeepsComingIsNoStall) {
    // Ten pieces 100 ms apart take about a second, five times the stall time; only a stall
    // timer that restarts on every piece lets this download finish.
    const QByteArray content = installerBytes(10 * 4096);
    serveInstaller(content, 4096);
    m_server.sendChunksEvery(100);
    UpdateChecker checker(settings(500ms));
    const DownloadRun run = download(checker);
    ASSERT_EQ(run.results.size(), 1);
    EXPECT_EQ(run.results[0].outcome, DownloadResult::Outcome::Ready);
    EXPECT_EQ(readFile(checker.installerPath()), content);
}

TEST_F(UpdateCheckerTest, CancellingOrClosingStopsATransferWithoutAWord) {
    struct Case {
        const char* name;
        bool destroy; // the dialog closes and takes the checker with it
    };
    for (const Case c : {Case{"cancel", false}, Case{"destroy", true}}) {
        SCOPED_TRACE(c.name);
        serveInstaller(installerBytes(64 * 1024), 4096);
        auto checker = std::make_unique<UpdateChecker>(settings());
        int finishedSignals = 0;
        QObject::connect(checker.get(), &UpdateChecker::downloadFinished,
                         [&finishedSignals] { ++finishedSignals; });
        const qsizetype requestsBefore = m_server.requests().size();
        checker->downloadInstaller();
        // The server answers with the first piece and holds back the rest, so once it has the
        // request the transfer is surely in flight.
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_server.requests().size() > requestsBefore; },
                                    kWaitLimitMs));
        EXPECT_EQ(m_server.requests().last().path, kInstallerPath);
        EXPECT_TRUE(checker->isBusy());

        if (c.destroy) {
            checker.reset();
        } else {
            checker->cancel();
            EXPECT_FALSE(checker->isBusy());
        }
        EXPECT_TRUE(setupFolderEntries().isEmpty());
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return m_server.pacedConnectionClosed(); }, kWaitLimitMs));
        if (checker) {
            // A full check afterwards flushes anything the cancelled download might still send.
            serveVersion("1.0.3.0");
            EXPECT_EQ(check(*checker).results.size(), 1);
        }
        EXPECT_EQ(finishedSignals, 0);
    }
}

TEST_F(UpdateCheckerTest, ADataFolderThatCannotTakeTheFileIsReported) {
    const QString plainFile = m_dir.filePath(QStringLiteral("not-a-folder"));
    QFile file(plainFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    serveInstaller(installerBytes(100));
    UpdateSettings s = settings();
    s.dataFolder = plainFile;
    UpdateChecker checker(s);
    const DownloadRun run = download(checker);
    ASSERT_EQ(run.results.size(), 1);
    EXPECT_EQ(run.results[0].outcome, DownloadResult::Outcome::FileError);
    EXPECT_TRUE(run.results[0].message.contains(QStringLiteral("SETUP")));
    EXPECT_TRUE(m_server.requests().isEmpty());
}

// Over HTTPS with a certificate made for this test: a redirect to another HTTPS address is
// followed, one down to plain HTTP is refused before anything is asked of the HTTP server.
class UpdateCheckerTlsTest : public UpdateCheckerTest {
protected:
    void SetUp() override {
        UpdateCheckerTest::SetUp();
        const auto identity = brivano::test::MakeLocalhostTlsIdentity();
        m_savedClientConfiguration = QSslConfiguration::defaultConfiguration();
        QSslConfiguration client = m_savedClientConfiguration;
        client.addCaCertificate(identity.certificate);
        QSslConfiguration::setDefaultConfiguration(client);

        QSslConfiguration server = QSslConfiguration::defaultConfiguration();
        server.setLocalCertificate(identity.certificate);
        server.setPrivateKey(identity.privateKey);
        server.setPeerVerifyMode(QSslSocket::VerifyNone);
        ASSERT_TRUE(m_tlsServer.listenTls(server));
    }
    void TearDown() override {
        QSslConfiguration::setDefaultConfiguration(m_savedClientConfiguration);
    }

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

    EXPECT_EQ(m_tlsServer.requestedPaths(), (QList<QByteArray>{kVersionPath, kInstallerPath}));
    EXPECT_TRUE(m_server.requests().isEmpty());
}
