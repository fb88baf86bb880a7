/*
 * Serves canned HTTP/1.1 responses on a loopback port, over plain TCP or TLS, and records each
 * request it parses. A connection's bytes are buffered until the blank line that ends the headers.
 * The request line and lower-cased headers are then stored, and respond() looks up the path,
 * answering unknown paths with 404. A stall response sends nothing, and a paced one writes the
 * header and then the body piece by piece through sendNextChunk on the chunk timer. Any other
 * response is written whole and the socket is closed. Only one paced socket is tracked at a time.
 */
#include "TestHttpServer.h"

#include <QSslServer>

namespace brivano::test {

namespace {

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 410:
        return "Gone";
    case 500:
        return "Internal Server Error";
    default:
        // Any other code gets a generic phrase, since only the number is checked.
        return "Status";
    }
}

QByteArray headerBlock(const CannedResponse& response) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                      reasonPhrase(response.status) + "\r\n";
    // A non-negative announcedLength replaces the real size, for example claiming 300000 bytes
    // while the body holds 5000.
    const qint64 length =
        response.announcedLength >= 0 ? response.announcedLength : response.body.size();
    head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    // With Connection: close, the client treats the socket closing as the end of the body.
    head += "Connection: close\r\n";
    for (const auto& [name, value] : response.extraHeaders)
        head += name + ": " + value + "\r\n";
    return head + "\r\n";
}

} // namespace

TestHttpServer::TestHttpServer() {
    connect(&m_chunkTimer, &QTimer::timeout, this, &TestHttpServer::sendNextChunk);
}

TestHttpServer::~TestHttpServer() = default;

bool TestHttpServer::listen() {
    m_server = std::make_unique<QTcpServer>();
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this,
            &TestHttpServer::onNewConnection);
    // Port 0 lets the system choose a free port, and port() reads it back.
    return m_server->listen(QHostAddress::LocalHost, 0);
}

bool TestHttpServer::listenTls(const QSslConfiguration& configuration) {
    auto server = std::make_unique<QSslServer>();
    server->setSslConfiguration(configuration);
    m_server = std::move(server);
    m_tls = true;
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this,
            &TestHttpServer::onNewConnection);
    return m_server->listen(QHostAddress::LocalHost, 0);
}

quint16 TestHttpServer::port() const {
    return m_server ? m_server->serverPort() : 0;
}

QString TestHttpServer::baseUrl() const {
    return QStringLiteral("%1://127.0.0.1:%2")
        .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(port());
}

void TestHttpServer::setResponse(const QByteArray& path, CannedResponse response) {
    m_responses.insert(path, std::move(response));
}

QList<QByteArray> TestHttpServer::requestedPaths() const {
    QList<QByteArray> paths;
    for (const RecordedRequest& request : m_requests)
        paths.append(request.path);
    return paths;
}

void TestHttpServer::onNewConnection() {
    // Every queued connection is taken. Bytes that arrived before readyRead was connected would
    // raise no new signal, so they are handled right away.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            if (socket == m_pacedSocket)
                m_pacedClosed = true;
            m_buffers.remove(socket);
            socket->deleteLater();
        });
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void TestHttpServer::onReadyRead(QTcpSocket* socket) {
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    // Anything after the blank line is ignored. The buffer is cleared, so the next request on this
    // socket starts fresh.
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    buffer.clear();
    RecordedRequest request;
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.path = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // A line with no colon, or with the colon first, is skipped.
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                   lines[i].mid(colon + 1).trimmed());
    }
    m_requests.append(request);
    respond(socket, request);
}

void TestHttpServer::respond(QTcpSocket* socket, const RecordedRequest& request) {
    CannedResponse response;
    if (auto it = m_responses.constFind(request.path); it != m_responses.constEnd()) {
        response = *it;
    } else {
        response.status = 404;
        response.body = "<html><body>Not Found</body></html>";
    }
    // The socket stays open with nothing written, so the client can only end the request through
    // its own timeout.
    if (response.stall)
        return;
    if (response.chunkSize > 0) {
        // Any earlier paced state is replaced. The first piece goes out at once, and later pieces
        // go only on timer ticks.
        m_pacedSocket = socket;
        m_paced = response;
        m_pacedOffset = 0;
        m_pacedChunksSent = 0;
        m_pacedClosed = false;
        socket->write(headerBlock(response));
        sendNextChunk();
        return;
    }
    socket->write(headerBlock(response) + response.body);
    socket->disconnectFromHost();
}

void TestHttpServer::sendNextChunk() {
    if (!m_pacedSocket || m_pacedOffset >= m_paced.body.size()) {
        m_chunkTimer.stop();
        return;
    }
    // A negative chunksBeforeStall means no limit. With 1, one piece goes out and then the timer
    // stops with the socket still open.
    if (m_paced.chunksBeforeStall >= 0 && m_pacedChunksSent >= m_paced.chunksBeforeStall) {
        m_chunkTimer.stop();
        return;
    }
    const QByteArray piece = m_paced.body.mid(m_pacedOffset, m_paced.chunkSize);
    m_pacedSocket->write(piece);
    m_pacedOffset += piece.size();
    ++m_pacedChunksSent;
    if (m_pacedOffset >= m_paced.body.size()) {
        m_chunkTimer.stop();
        m_pacedSocket->disconnectFromHost();
    }
}

void TestHttpServer::sendChunksEvery(int intervalMs) {
    m_chunkTimer.start(intervalMs);
}

// Listens on a port the system chooses and closes it again, returning that number, or 0 if
// listening failed.
quint16 UnusedLocalPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace brivano::test
