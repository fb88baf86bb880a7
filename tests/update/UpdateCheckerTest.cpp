/*
 * Drives UpdateChecker end to end against the fixture's local server. The tests cover how the
 * three resource addresses derive from the base URL and how a served version text becomes an
 * outcome and a message. Other cases cover which failures end a check with NoAnswer and no text,
 * and how cancelling or destroying the checker mid-download emits no downloadFinished and leaves
 * no file. A data folder that is really a file must fail before any request. Table-driven tests
 * build a new checker per case but share one server, so recorded requests accumulate across cases.
 */
#include "UpdateCheckerFixture.h"

using namespace brivano::test;
using namespace brivano::update;
using namespace std::chrono_literals;

TEST_F(UpdateCheckerTest, ResourceAddressesHangBelowTheBase) {
    struct Case {
        const char* base;
        const char* versionUrl;
    };
    // The base may lack a scheme, end in a slash or carry a path prefix. Each expected address has
    // exactly one slash before the resource, https where no scheme was given, and a prefix such as
    // /mirror/ kept.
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
        // The installer address is derived from the expected version address by swapping the
        // resource part, so all three addresses must share one base.
        const QString installer = QString::fromLatin1(c.versionUrl)
                                      .replace(QStringLiteral("/brv/update.txt"),
                                               QStringLiteral("/download/SetupVXB.exe"));
        EXPECT_EQ(checker.installerUrl().toString(), installer);
        EXPECT_EQ(checker.signatureUrl().toString(), installer + QStringLiteral(".sig"));
    }
    // Even with no base at all, the scheme comes out as https.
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
    // An equal count means exactly one request per case, with no retries, because m_server's
    // record spans all the cases.
    EXPECT_EQ(m_server.requests().size(), static_cast<qsizetype>(std::size(cases)));
}

TEST_F(UpdateCheckerTest, ACheckWithoutAnAnswerEndsSilently) {
    struct Case {
        const char* name;
        std::function<void(TestHttpServer&, UpdateSettings&)> arrange;
    };
    // Each case must end in NoAnswer. For the stalled server, the 300 ms stall timeout replaces
    // the 10 s default, so the case ends quickly while staying far under kWaitLimitMs.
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
        // settings() is taken first so that each arrange overrides only what its case needs.
        UpdateSettings s = settings();
        c.arrange(m_server, s);
        UpdateChecker checker(s);
        const CheckRun run = check(checker);
        ASSERT_EQ(run.results.size(), 1);
        EXPECT_EQ(run.results[0].outcome, VersionCheckResult::Outcome::NoAnswer);
        EXPECT_TRUE(run.results[0].text.isEmpty());
    }
}

TEST_F(UpdateCheckerTest, CancellingOrClosingStopsATransferWithoutAWord) {
    struct Case {
        const char* name;
        bool destroy; // the dialog closes and takes the checker with it
    };
    // Each case serves 64 KiB in 4096-byte pieces, which is 16 pieces. This test never calls
    // sendNextChunk or sendChunksEvery, so the body can't complete and the download stays in
    // flight.
    for (const Case c : {Case{"cancel", false}, Case{"destroy", true}}) {
        SCOPED_TRACE(c.name);
        serveInstaller(installerBytes(64 * 1024), 4096);
        auto checker = std::make_unique<UpdateChecker>(settings());
        int finishedSignals = 0;
        QObject::connect(checker.get(), &UpdateChecker::downloadFinished,
                         [&finishedSignals] { ++finishedSignals; });
        // Counted before the download because the server's record still holds requests from the
        // earlier case.
        const qsizetype requestsBefore = m_server.requests().size();
        checker->downloadInstaller();
        // The server answers with the first piece and holds back the rest, so once it has the
        // request the transfer is surely in flight.
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_server.requests().size() > requestsBefore; },
                                    kWaitLimitMs));
        EXPECT_EQ(m_server.requests().last().path, kInstallerPath);
        EXPECT_TRUE(checker->isBusy());

        // Resetting the unique_ptr destroys the checker with the transfer in flight. cancel keeps
        // it alive and must clear isBusy at once.
        if (c.destroy) {
            checker.reset();
        } else {
            checker->cancel();
            EXPECT_FALSE(checker->isBusy());
        }
        EXPECT_TRUE(setupFolderEntries().isEmpty());
        // The body can't complete here, so this only turns true once the checker's side has closed
        // the socket, which shows the transfer was aborted and not merely ignored.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return m_server.pacedConnectionClosed(); }, kWaitLimitMs));
        if (checker) {
            // A full check afterwards flushes anything the cancelled download might still send.
            serveVersion("1.0.3.0");
            EXPECT_EQ(check(*checker).results.size(), 1);
        }
        // Zero in both cases: a stopped download never reports a result, even after the event loop
        // has run the follow-up check.
        EXPECT_EQ(finishedSignals, 0);
    }
}

TEST_F(UpdateCheckerTest, ADataFolderThatCannotTakeTheFileIsReported) {
    // A regular file takes the data folder's path, so SETUP can't be created beneath it.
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
    // The message names the folder, and the server saw no request, so the folder is prepared
    // before any download starts.
    EXPECT_TRUE(run.results[0].message.contains(QStringLiteral("SETUP")));
    EXPECT_TRUE(m_server.requests().isEmpty());
}
