// The hand-over of a command line to the running copy: the message format, the server on a real
// local socket (a stale socket file, garbage, a stuck client), and RunBrivano's second start.
#include "app/InstanceChannel.h"
#include "app/LockHolder.h"
#include "app/ScriptedDesktop.h"
#include "app/Startup.h"
#include "playlist/QtPrinters.h"

#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <future>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace brivano;
using namespace brivano::app;

namespace {

// Runs `work` on another thread while this one serves the event loop (the server lives here).
template <typename Work> auto whileServing(Work work) {
    auto result = std::async(std::launch::async, work);
    while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QTest::qWait(5);
    return result.get();
}

// Writes raw bytes to the socket, as a stranger on the machine might, and returns what came back
// before the server closed the connection.
QByteArray sendRaw(const QString& path, const QByteArray& bytes) {
    return whileServing([&] {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (!socket.waitForConnected(2000))
            return QByteArray("<no connection>");
        socket.write(bytes);
        socket.waitForBytesWritten(2000);
        QByteArray answer;
        while (socket.state() == QLocalSocket::ConnectedState && socket.waitForReadyRead(2000))
            answer += socket.readAll();
        return answer + socket.readAll();
    });
}

// The bytes of a literal, NULs included.
template <std::size_t N> QByteArray raw(const char (&text)[N]) {
    return QByteArray(text, static_cast<qsizetype>(N - 1));
}

TEST(InstanceMessage, PathsSurviveTheRoundTripAndAnythingElseIsRefused) {
    const QStringList paths = {"/music/a b.mp3", QString::fromUtf8("/müsic/ünïcode\n.flac"), "/x"};
    EXPECT_EQ(DecodeHandover(EncodeHandover(paths)), paths);
    EXPECT_EQ(DecodeHandover(EncodeHandover({})), QStringList());

    const QByteArray good = EncodeHandover({"/a"});
    const QByteArray refused[] = {
        raw(""),
        raw("BRIVANO-OPEN 1 2\n/a"),         // not NUL-ended
        raw("BRIVANO-OPEN 1 3\n/a\0extra"),  // longer than announced
        raw("BRIVANO-OPEN 1 4\n/a\0"),       // shorter than announced
        raw("BRIVANO-OPEN 1 1\n\0"),         // an empty path
        raw("BRIVANO-OPEN 1 3\n\xff\xfe\0"), // not UTF-8
        raw("BRIVANO-OPEN 1 -3\n/a\0"),
        raw("BRIVANO-OPEN 1 +3\n/a\0"),
        raw("BRIVANO-OPEN 2 3\n/a\0"),
        raw("GET / HTTP/1.0\r\n\r\n"),
        good.left(good.size() - 1),
    };
    for (const QByteArray& bytes : refused)
        EXPECT_FALSE(DecodeHandover(bytes).has_value()) << bytes.toStdString();
}

class InstanceServerTest : public ::testing::Test {
protected:
    QString socketPath() const { return m_dir.filePath("Brivano.socket"); }
    QTemporaryDir m_dir;
};

TEST_F(InstanceServerTest, AStaleSocketIsReplacedAndPathsArriveConfirmed) {
    // What a killed copy leaves: a socket file that nobody listens on.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = socketPath().toLocal8Bit();
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(socketPath()));
    EXPECT_FALSE(SendPathsToRunningInstance(socketPath(), {"/a"}, 500)) << "nobody answers";

    InstanceServer server;
    QString error;
    ASSERT_TRUE(server.listen(socketPath(), &error)) << error.toStdString();
    QSignalSpy received(&server, &InstanceServer::pathsReceived);
    const QStringList paths = {"/music/one.mp3", "/music/two.m3u"};
    EXPECT_TRUE(
        whileServing([&] { return SendPathsToRunningInstance(socketPath(), paths, 2000); }));
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.at(0).at(0).toStringList(), paths);
}

TEST_F(InstanceServerTest, GarbageIsIgnoredAndTheServerGoesOnServing) {
    InstanceServer server;
    QString error;
    ASSERT_TRUE(server.listen(socketPath(), &error)) << error.toStdString();
    QSignalSpy received(&server, &InstanceServer::pathsReceived);

    EXPECT_EQ(sendRaw(socketPath(), "rm -rf ~\n"), QByteArray()) << "closed without an answer";
    EXPECT_EQ(sendRaw(socketPath(), "BRIVANO-OPEN 1 99999999999\n"), QByteArray());
    EXPECT_EQ(sendRaw(socketPath(), raw("BRIVANO-OPEN 1 3\n/a\0more")), QByteArray());
    EXPECT_EQ(received.size(), 0);

    EXPECT_EQ(sendRaw(socketPath(), EncodeHandover({"/ok.mp3"})), QByteArray("OK\n"));
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.at(0).at(0).toStringList(), QStringList{"/ok.mp3"});
}

// A second start while another process holds the lock (as a running copy does).
class SecondStartTest : public InstanceServerTest {
protected:
    void SetUp() override {
        m_holder = brivano::testing::startLockHolder(m_dir.filePath("Brivano.lock"));
        ASSERT_GT(m_holder, 0);
    }
    void TearDown() override { brivano::testing::killHard(m_holder); }

    int runSecondStart(const QStringList& paths) {
        StartupEnvironment environment;
        environment.lockFilePath = m_dir.filePath("Brivano.lock");
        environment.socketPath = socketPath();
        environment.documentsPath = m_dir.filePath("documents");
        environment.openPaths = paths;
        environment.makeOutput = [] { return std::make_unique<audio::NullOutput>(); };
        environment.runEventLoop = [](TfrmMain&) { return 0; };
        return whileServing([&] { return RunBrivano(environment, m_desktop); });
    }

    brivano::testing::ScriptedDesktop m_desktop;
    pid_t m_holder = -1;
};

TEST_F(SecondStartTest, FilesGoToTheRunningCopyWithoutANotice) {
    InstanceServer server;
    QString error;
    ASSERT_TRUE(server.listen(socketPath(), &error)) << error.toStdString();
    QSignalSpy received(&server, &InstanceServer::pathsReceived);

    EXPECT_EQ(runSecondStart({"/music/a.mp3"}), 0);
    EXPECT_TRUE(m_desktop.boxes().isEmpty()) << m_desktop.boxTexts().join('|').toStdString();
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.at(0).at(0).toStringList(), QStringList{"/music/a.mp3"});
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath("documents"))) << "no file of ours was touched";
}

TEST_F(SecondStartTest, WithoutFilesOrWithoutAnAnswerTheNoticeIsShown) {
    EXPECT_EQ(runSecondStart({}), 0);
    EXPECT_EQ(m_desktop.boxTexts(), QStringList{"Brivano is already running!"});
    // A copy that does not listen (an older one, or one that failed to): today's notice.
    EXPECT_EQ(runSecondStart({"/music/a.mp3"}), 0);
    EXPECT_EQ(m_desktop.boxTexts(),
              QStringList({"Brivano is already running!", "Brivano is already running!"}));
}

} // namespace
