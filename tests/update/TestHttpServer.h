// A tiny HTTP/1.1 server on 127.0.0.1 with canned responses, plain or over TLS, that records what
// it was asked. One response per connection ("Connection: close").
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace brivano::test {

struct CannedResponse {
    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> extraHeaders;
    // The Content-Length sent; -1: the body's own size. The body is sent as it is, and the
    // connection closed after it, whatever was announced.
    qint64 announcedLength = -1;
    // Read the request, then send nothing at all.
    bool stall = false;
    // > 0: send the headers and then the body in pieces of this size, each one only when
    // sendNextChunk() is called (or the chunk timer fires). The headers go with the first piece.
    qsizetype chunkSize = 0;
    // With chunkSize: stop after this many pieces and send nothing more (a server that dies
    // mid-body). -1: all pieces.
    int chunksBeforeStall = -1;
};

struct RecordedRequest {
    QByteArray method;
    QByteArray path;
    QHash<QByteArray, QByteArray> headers; // names in lower case
};

class TestHttpServer : public QObject {
    Q_OBJECT
public:
    TestHttpServer();
    ~TestHttpServer() override;

    // Listens on 127.0.0.1 on a free port; with a TLS configuration it speaks HTTPS.
    bool listen();
    bool listenTls(const QSslConfiguration& configuration);

    QString baseUrl() const;
    quint16 port() const;

    void setResponse(const QByteArray& path, CannedResponse response);

    QList<RecordedRequest> requests() const { return m_requests; }
    // Paths asked for, in order.
    QList<QByteArray> requestedPaths() const;

    // Paced bodies: sends the next piece of the paced response, if any is waiting.
    void sendNextChunk();
    // Sends the next piece every `interval` ms until the body is complete.
    void sendChunksEvery(int intervalMs);
    // Bytes of the paced body sent so far.
    qint64 pacedBytesSent() const { return m_pacedOffset; }
    // True once the client has closed the paced connection (or the body is complete).
    bool pacedConnectionClosed() const { return m_pacedClosed; }

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void respond(QTcpSocket* socket, const RecordedRequest& request);

    std::unique_ptr<QTcpServer> m_server;
    bool m_tls = false;
    QHash<QByteArray, CannedResponse> m_responses;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QList<RecordedRequest> m_requests;

    QPointer<QTcpSocket> m_pacedSocket;
    CannedResponse m_paced;
    qint64 m_pacedOffset = 0;
    int m_pacedChunksSent = 0;
    bool m_pacedClosed = false;
    QTimer m_chunkTimer;
};

// A port on 127.0.0.1 where nothing listens (it was free a moment ago).
quint16 UnusedLocalPort();

} // namespace brivano::test
