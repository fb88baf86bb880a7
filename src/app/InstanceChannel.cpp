/*
 * Implements both ends of the hand-over. EncodeHandover builds a message, and
 * SendPathsToRunningInstance writes it and waits for the answer. InstanceServer collects each
 * connection's bytes and uses ParseHeader to decide early whether to keep waiting, drop the
 * connection or decode. Once the whole message is there, DecodeHandover checks it, the server
 * answers, and the paths are emitted. Both ends share the same parsing, so they agree on what
 * counts as a message.
 */
#include "app/InstanceChannel.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace brivano::app {

namespace {

// The trailing space belongs to the magic; sizeof counts the terminating NUL, which is why lengths
// below subtract one.
constexpr char kMagic[] = "BRIVANO-OPEN 1 ";
constexpr char kAnswer[] = "OK\n";
// A command line of thousands of paths fits many times; a client that sends more is not one of
// ours, and its bytes are not kept.
constexpr qsizetype kMaxMessageBytes = 4 * 1024 * 1024;
// A connection that does not finish its message within this time is dropped, so a stuck or
// hostile client holds nothing for long.
constexpr int kConnectionTimeoutMs = 5000;

// What ParseHeader knows so far: Incomplete means wait for more bytes, Invalid means drop the
// connection, and Complete carries the sizes.
struct Header {
    enum class Status { Incomplete, Invalid, Complete };
    Status status = Status::Incomplete;
    qsizetype size = 0;       // of the header line, its newline included
    qsizetype bodyLength = 0; // as the header announces it
    qsizetype messageSize() const { return size + bodyLength; }
};

Header ParseHeader(const QByteArray& bytes) {
    const qsizetype magicLength = static_cast<qsizetype>(sizeof(kMagic) - 1);
    // Twenty digits hold any length a 64-bit number can.
    constexpr qsizetype kMaxDigits = 20;
    const qsizetype newline = bytes.indexOf('\n');
    // Without a newline, the bytes stay Incomplete only while they can still become a header: a
    // prefix of the magic, or the magic followed by at most twenty bytes. "BRIV" waits, while
    // "HELLO" is Invalid at once.
    if (newline < 0) {
        const bool mayBeOurs =
            bytes.size() <= magicLength
                ? QByteArray(kMagic).startsWith(bytes)
                : bytes.startsWith(kMagic) && bytes.size() <= magicLength + kMaxDigits;
        return {mayBeOurs ? Header::Status::Incomplete : Header::Status::Invalid};
    }
    const QByteArray digits = bytes.mid(magicLength, newline - magicLength);
    bool ok = false;
    const qlonglong length = digits.toLongLong(&ok);
    // The explicit digit check rejects an empty length and any sign or other character that a
    // number conversion alone might accept.
    const bool allDigits =
        !digits.isEmpty() &&
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!bytes.startsWith(kMagic) || !ok || !allDigits || length > kMaxMessageBytes)
        return {Header::Status::Invalid};
    // For "BRIVANO-OPEN 1 12\n", size is 18, bodyLength is 12 and messageSize is 30.
    return {Header::Status::Complete, newline + 1, static_cast<qsizetype>(length)};
}

} // namespace

QString InstanceSocketPath(const QString& title) {
    // The runtime location can be empty, for example when the platform defines none; the temp
    // folder is then used instead.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return QDir(folder).filePath(title + QStringLiteral(".socket"));
}

QByteArray EncodeHandover(const QStringList& paths) {
    QByteArray body;
    for (const QString& path : paths) {
        body += path.toUtf8();
        body += '\0';
    }
    // The paths "a" and "bc" give the body "a\0bc\0" of 5 bytes, so the header ends in "5\n".
    return kMagic + QByteArray::number(body.size()) + '\n' + body;
}

std::optional<QStringList> DecodeHandover(const QByteArray& bytes) {
    const Header header = ParseHeader(bytes);
    if (header.status != Header::Status::Complete || bytes.size() != header.messageSize())
        return std::nullopt;
    const QByteArray body = bytes.mid(header.size);
    QStringList paths;
    // An empty body is a valid message with no paths, and an empty list comes back.
    if (body.isEmpty())
        return paths;
    if (!body.endsWith('\0'))
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // chopped(1) drops the final NUL so that split yields no trailing empty part: "a\0bc\0"
    // becomes "a" and "bc". Two NULs in a row would give an empty part, and that rejects the whole
    // message.
    for (const QByteArray& part : body.chopped(1).split('\0')) {
        const QString path = utf8.decode(part);
        if (utf8.hasError() || path.isEmpty())
            return std::nullopt;
        paths.append(path);
    }
    return paths;
}

bool SendPathsToRunningInstance(const QString& socketPath, const QStringList& paths,
                                int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    // Each wait has its own timeoutMs, so the whole exchange can take several times timeoutMs.
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(EncodeHandover(paths));
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    QByteArray answer;
    // The answer may arrive in pieces. Reading stops once three bytes are in or a wait times out,
    // and anything other than exactly "OK\n" counts as failure.
    while (answer.size() < static_cast<qsizetype>(sizeof(kAnswer) - 1)) {
        if (!socket.waitForReadyRead(timeoutMs))
            break;
        answer += socket.readAll();
    }
    return answer == kAnswer;
}

InstanceServer::InstanceServer(QObject* parent) : QObject(parent) {
    // UserAccessOption limits connections to the user who runs the program.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &InstanceServer::acceptConnection);
}

InstanceServer::~InstanceServer() {
    m_server.close(); // removes the socket file
}

bool InstanceServer::listen(const QString& socketPath, QString* error) {
    // This removes a socket file left by a copy that died, so that listen can use the path.
    QLocalServer::removeServer(socketPath);
    if (m_server.listen(socketPath))
        return true;
    if (error)
        *error = m_server.errorString();
    return false;
}

void InstanceServer::acceptConnection() {
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        // Each connection has its own buffer, shared by every run of its readyRead handler.
        auto received = std::make_shared<QByteArray>();
        // With the socket as the context object, the timeout does nothing once the socket has been
        // deleted.
        QTimer::singleShot(kConnectionTimeoutMs, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, received] {
            *received += socket->readAll();
            const Header header = ParseHeader(*received);
            if (header.status == Header::Status::Incomplete)
                return;
            // More bytes than the header announced also drop the connection: a sender must send
            // exactly one message.
            if (header.status == Header::Status::Invalid ||
                received->size() > header.messageSize()) {
                socket->abort();
                return;
            }
            if (received->size() < header.messageSize())
                return; // the paths are still coming
            const std::optional<QStringList> paths = DecodeHandover(*received);
            if (!paths) {
                socket->abort();
                return;
            }
            // The answer is written and flushed before pathsReceived is emitted, so the sender's
            // wait does not include the time the receivers take.
            socket->write(kAnswer);
            socket->flush();
            socket->disconnectFromServer();
            emit pathsReceived(*paths);
        });
    }
}

} // namespace brivano::app
