/*
 * Drives UpdateChecker downloads against the fixture's local HTTP server and checks what is left
 * in the setup folder. Each test arranges canned responses on m_server and builds a checker from
 * the fixture settings. It then runs download() and inspects four things: the single
 * DownloadResult, the recorded (total, received) progress pairs, the requests the server saw, and
 * the files left behind. In the failure table each case spoils one thing after the installer is
 * served and before the checker is built. The last test replaces the network layer with one that
 * fakes a reply, to test HttpTransfer alone when the body length disagrees with Content-Length.
 */
#include "UpdateCheckerFixture.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QNetworkReply>
#include <QTimer>
#include <cstring>
#include <optional>

using namespace brivano::test;
using namespace brivano::update;
using namespace std::chrono_literals;

TEST_F(UpdateCheckerTest, DownloadsWithProgressAndKeepsTheVerifiedInstaller) {
    // Pieces 150 ms apart: the network layer reports progress at most every 100 ms, so this
    // gives one report per piece or so, and a final one.
    const QByteArray content = installerBytes(6 * 16 * 1024);
    // The body is 6 × 16384 = 98304 bytes, and every progress report below must carry this size as
    // its total.
    serveInstaller(content, 16 * 1024);
    // This starts the server's chunk timer. Each tick writes one more piece of a paced response,
    // and the timer stops itself once the whole body is written.
    m_server.sendChunksEvery(150);
    UpdateChecker checker(settings());
    const DownloadRun run = download(checker);

    ASSERT_EQ(run.results.size(), 1);
    const DownloadResult& result = run.results[0];
    EXPECT_EQ(result.outcome, DownloadResult::Outcome::Ready);
    EXPECT_TRUE(result.message.isEmpty());
    EXPECT_EQ(result.installerPath, QDir(setupFolder()).filePath(QStringLiteral("SetupVXB.exe")));
    EXPECT_EQ(readFile(result.installerPath), content);

    // There must be at least three reports, received counts must never go down, and the last
    // report must equal the full 98304 bytes.
    ASSERT_GE(run.progress.size(), 3);
    qint64 previous = 0;
    for (const auto& [total, received] : run.progress) {
        EXPECT_EQ(total, content.size());
        EXPECT_GE(received, previous);
        previous = received;
    }
    EXPECT_EQ(run.progress.last().second, content.size());

    // The installer is fetched first and the signature only after it. A changed order or an extra
    // request fails this check.
    EXPECT_EQ(m_server.requestedPaths(), (QList<QByteArray>{kInstallerPath, kSignaturePath}));
    for (const auto& request : m_server.requests()) {
        // The server stores header names lower-cased, so lower-case keys find them whatever case
        // the client sent.
        EXPECT_EQ(request.headers.value("user-agent"), "WebCopy");
        EXPECT_EQ(request.headers.value("cache-control"), "no-cache");
    }
    // Only the installer and its .sig may remain. A leftover temporary or partial file would show
    // up in this list.
    EXPECT_EQ(setupFolderEntries(),
              (QStringList{QStringLiteral("SetupVXB.exe"), QStringLiteral("SetupVXB.exe.sig")}));
    // The kept files on disk must verify again on their own, without the download that produced
    // them.
    EXPECT_TRUE(checker.verifyInstaller().valid());
}

TEST_F(UpdateCheckerTest, AFailedOrRefusedDownloadLeavesNothingReady) {
    using Outcome = DownloadResult::Outcome;
    const QByteArray content = installerBytes(40000);
    struct Case {
        const char* name;
        // The spoiler gets the server, the settings copy the checker will use, and the fixture
        // key. This lets a case replace one response or change where the checker connects.
        std::function<void(TestHttpServer&, UpdateSettings&, const SigningKey&)> spoil;
        Outcome outcome;
        const char* message;
    };
    // This returns a spoiler that answers the given path with the given status and a small HTML
    // body instead of the real file.
    const auto status = [](const QByteArray& path, int code) {
        return [path, code](TestHttpServer& server, UpdateSettings&, const SigningKey&) {
            CannedResponse response;
            response.status = code;
            response.body = "<html>error</html>";
            server.setResponse(path, response);
        };
    };
    // This replaces only the signature body. The maker receives the fixture key, so a case can
    // sign something other than the installer with the right key.
    const auto signature = [](std::function<QByteArray(const SigningKey&)> make) {
        return [make](TestHttpServer& server, UpdateSettings&, const SigningKey& key) {
            CannedResponse response;
            response.body = make(key);
            server.setResponse(kSignaturePath, response);
        };
    };
    // The server announces more than it sends and closes the connection: part of a file is a
    // broken connection, never an installer or a signature to check.
    const auto cutShort = [content](const QByteArray& path, qint64 announced, qsizetype sent) {
        return [content, path, announced, sent](TestHttpServer& server, UpdateSettings&,
                                                const SigningKey& key) {
            CannedResponse response;
            // For the signature path the body is the first `sent` bytes of a genuine signature,
            // for example 20 of 64. A broken connection, not a bad signature, must therefore be
            // what gets reported.
            response.body =
                path == kSignaturePath ? key.sign(content).left(sent) : installerBytes(sent);
            response.announcedLength = announced;
            server.setResponse(path, response);
        };
    };
    // Status 404 and 410 on the installer give NotFound, and 500 gives ConnectionError. For the
    // signature, a 404 or an empty body gives SignatureMissing, a 500 gives ConnectionError, and
    // wrong or oversized content gives SignatureInvalid.
    const Case cases[] = {
        {"installer not found", status(kInstallerPath, 404), Outcome::NotFound, kTextUrlNotFound},
        {"installer cut short", cutShort(kInstallerPath, 300000, 5000), Outcome::ConnectionError,
         kTextConnectionError},
        {"signature cut short", cutShort(kSignaturePath, 64, 20), Outcome::ConnectionError,
         kTextConnectionError},
        {"installer gone", status(kInstallerPath, 410), Outcome::NotFound, kTextUrlNotFound},
        {"server error", status(kInstallerPath, 500), Outcome::ConnectionError,
         kTextConnectionError},
        {"connection refused",
         [](TestHttpServer&, UpdateSettings& s, const SigningKey&) {
             // UnusedLocalPort closes its probe before returning, so nothing listens on that port
             // and the connection is refused.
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
        // Each case calls serveInstaller again before its spoiler and takes a fresh settings()
        // copy, so the changed base URL of the refused case stays in that case.
        serveInstaller(content);
        UpdateSettings s = settings();
        c.spoil(m_server, s, m_key);
        UpdateChecker checker(s);
        const DownloadRun run = download(checker);
        ASSERT_EQ(run.results.size(), 1);
        EXPECT_EQ(run.results[0].outcome, c.outcome);
        EXPECT_EQ(run.results[0].message, QString::fromLatin1(c.message));
        // Whatever went wrong, no installer path is handed out, the setup folder stays empty, and
        // a later verification finds no file to check.
        EXPECT_FALSE(run.results[0].ready());
        EXPECT_TRUE(run.results[0].installerPath.isEmpty());
        // On failure, the streamed text lists whatever files were left behind.
        EXPECT_TRUE(setupFolderEntries().isEmpty())
            << setupFolderEntries().join(u' ').toStdString();
        EXPECT_EQ(checker.verifyInstaller().status, SignatureStatus::FileError);
    }
}

TEST_F(UpdateCheckerTest, AnOlderCopySurvivesARefusedDownload) {
    const QByteArray older = installerBytes(1000);
    serveInstaller(older);
    UpdateChecker checker(settings());
    // This first download must succeed so that there is a verified copy for the refused download
    // to leave alone.
    ASSERT_TRUE(download(checker).results.value(0).ready());

    const QByteArray newer = installerBytes(2000);
    serveInstaller(newer);
    CannedResponse forged;
    // The signature is signed by a fresh key rather than the fixture's. It is well formed but must
    // be refused.
    forged.body = SigningKey().sign(newer);
    m_server.setResponse(kSignaturePath, forged);
    EXPECT_EQ(download(checker).results.value(0).outcome,
              DownloadResult::Outcome::SignatureInvalid);

    // The refused 2000-byte download must not have replaced the earlier 1000-byte installer.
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
        // With stall set, the server reads the request and never answers. Otherwise the body is
        // paced in 8 KiB pieces with no chunk timer running, so respond() sends exactly the one
        // allowed piece and then nothing more, with the socket still open.
        if (c.chunksBeforeStall < 0) {
            response.stall = true;
        } else {
            response.chunkSize = 8 * 1024;
            response.chunksBeforeStall = c.chunksBeforeStall;
        }
        m_server.setResponse(kInstallerPath, response);
        // The stall limit is 300 ms. Requiring at least that much elapsed time shows the abort
        // came from the stall timer and not from some earlier error.
        UpdateChecker checker(settings(300ms));
        QElapsedTimer clock;
        clock.start();
        const DownloadRun run = download(checker);
        ASSERT_EQ(run.results.size(), 1);
        EXPECT_GE(clock.elapsed(), 300);
        EXPECT_EQ(run.results[0].outcome, DownloadResult::Outcome::ConnectionError);
        EXPECT_EQ(run.results[0].message, QString::fromLatin1(kTextConnectionError));
        // The server keeps every request across the loop's cases, so last() picks this case's
        // request.
        EXPECT_EQ(m_server.requestedPaths().last(), kInstallerPath);
        EXPECT_TRUE(setupFolderEntries().isEmpty());
    }
}

TEST_F(UpdateCheckerTest, DataThatKeepsComingIsNoStall) {
    // Ten pieces 100 ms apart take about a second, five times the stall time; only a stall
    // timer that restarts on every piece lets this download finish.
    const QByteArray content = installerBytes(10 * 4096);
    // The content is 10 × 4096 = 40960 bytes, sent as ten pieces.
    serveInstaller(content, 4096);
    m_server.sendChunksEvery(100);
    // The 500 ms limit is far longer than the 100 ms gap between pieces but shorter than the whole
    // transfer.
    UpdateChecker checker(settings(500ms));
    const DownloadRun run = download(checker);
    ASSERT_EQ(run.results.size(), 1);
    EXPECT_EQ(run.results[0].outcome, DownloadResult::Outcome::Ready);
    EXPECT_EQ(readFile(checker.installerPath()), content);
}

namespace {

// A reply that ends without an error after a body of `sent` bytes, whatever length it announced:
// what the network layer may report when a server closes the connection part-way.
class AnnouncedReply : public QNetworkReply {
public:
    // The constructor sets status 200 and the announced Content-Length, then emits
    // metaDataChanged, readyRead and finished in that order. The whole body is readable before
    // finished, and no error is ever set.
    AnnouncedReply(const QNetworkRequest& request, qint64 announced, qsizetype sent,
                   QObject* parent)
        : QNetworkReply(parent), m_body(installerBytes(sent)) {
        setRequest(request);
        setUrl(request.url());
        setOperation(QNetworkAccessManager::GetOperation);
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, 200);
        setHeader(QNetworkRequest::ContentLengthHeader, announced);
        open(QIODevice::ReadOnly);
        // A zero-delay timer lets createRequest return the reply and the caller connect to it
        // before any signal fires.
        QTimer::singleShot(0, this, [this] {
            emit metaDataChanged();
            emit readyRead();
            setFinished(true);
            emit finished();
        });
    }
    void abort() override {}
    bool isSequential() const override { return true; }
    // The base class's buffered count is added, as QIODevice requires when bytesAvailable is
    // overridden.
    qint64 bytesAvailable() const override {
        return m_body.size() - m_offset + QNetworkReply::bytesAvailable();
    }

protected:
    // This copies from m_offset onward and advances it. Once the body is used up, count is 0 and
    // reads return nothing.
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 count = std::min<qint64>(maxSize, m_body.size() - m_offset);
        std::memcpy(data, m_body.constData() + m_offset, static_cast<size_t>(count));
        m_offset += count;
        return count;
    }

private:
    QByteArray m_body;
    qint64 m_offset = 0;
};

// Every request gets an AnnouncedReply with the same announced and sent sizes. The manager is the
// reply's parent, so the manager frees it.
class AnnouncingNetwork : public QNetworkAccessManager {
public:
    AnnouncingNetwork(qint64 announced, qsizetype sent) : m_announced(announced), m_sent(sent) {}

protected:
    QNetworkReply* createRequest(Operation, const QNetworkRequest& request, QIODevice*) override {
        return new AnnouncedReply(request, m_announced, m_sent, this);
    }

private:
    qint64 m_announced;
    qsizetype m_sent;
};

// The cases send fewer bytes than announced, more than announced, and exactly the announced size.
// Only the exact match is Ok, and in every case all sent bytes still reach the sink.
TEST(HttpTransfer, ABodyOtherThanAnnouncedIsABrokenConnectionEvenWithoutAnError) {
    using Status = TransferResult::Status;
    const struct {
        qint64 announced;
        qsizetype sent;
        Status status;
    } cases[] = {{300000, 5000, Status::ConnectionFailed},
                 {100, 5000, Status::ConnectionFailed},
                 {5000, 5000, Status::Ok}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.sent << " of " << c.announced);
        AnnouncingNetwork network(c.announced, c.sent);
        QBuffer sink;
        sink.open(QIODevice::WriteOnly);
        HttpTransfer::Options options;
        options.userAgent = "WebCopy";
        options.sink = &sink;
        HttpTransfer transfer(network, QUrl(QStringLiteral("http://update.test/x")), options);
        std::optional<TransferResult> result;
        QObject::connect(&transfer, &HttpTransfer::finished,
                         [&result](const TransferResult& r) { result = r; });
        transfer.start();
        // This runs the event loop until finished delivers a result and gives up after
        // kWaitLimitMs.
        ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, kWaitLimitMs));
        EXPECT_EQ(result->status, c.status) << result->errorText.toStdString();
        EXPECT_EQ(sink.data().size(), c.sent);
    }
}

} // namespace
