// One GET from the update server, run asynchronously on the caller's (GUI) thread.
//
// Every request bypasses and does not fill any cache, refuses a redirect to a less safe scheme
// (HTTPS to HTTP) and is aborted when nothing arrives for the stall time. The body goes either
// into memory (with a size cap) or, as it arrives, into a device supplied by the caller.
#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class QIODevice;
class QNetworkAccessManager;

namespace brivano::update {

struct TransferResult {
    enum class Status {
        Ok,
        NotFound,         // HTTP 404 or 410
        ConnectionFailed, // no connection, a broken one, TLS failure, another HTTP error status,
                          // or a body shorter or longer than the server announced
        Stalled,          // nothing arrived for the stall time
        InsecureRedirect, // the server redirected from HTTPS to HTTP
        TooLarge,         // more than the in-memory cap
        WriteFailed,      // the caller's device refused the data
    };

    Status status = Status::ConnectionFailed;
    int httpStatus = 0; // 0 when no response arrived
    QString errorText;  // the network or file system's own words, for diagnostics
    bool ok() const { return status == Status::Ok; }
};

class HttpTransfer : public QObject {
    Q_OBJECT
public:
    struct Options {
        QByteArray userAgent;
        std::chrono::milliseconds stallTimeout{30000};
        QIODevice* sink = nullptr;  // nullptr: keep the body in memory
        qint64 maxInMemory = 65536; // only without a sink
    };

    HttpTransfer(QNetworkAccessManager& network, QUrl url, Options options,
                 QObject* parent = nullptr);
    ~HttpTransfer() override;

    // Sends the request; finished() follows exactly once unless cancel() comes first.
    void start();
    // Aborts at once; no signal follows.
    void cancel();

    // The body received so far when no sink was given.
    const QByteArray& body() const { return m_body; }

signals:
    // total is -1 while the server has not said how much is coming.
    void progress(qint64 total, qint64 received);
    void finished(const brivano::update::TransferResult& result);

private:
    void takeData();
    void abortWith(TransferResult::Status status, const QString& errorText);
    void onFinished();

    struct ReplyDeleter {
        void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
    };

    QNetworkAccessManager& m_network;
    QUrl m_url;
    Options m_options;
    std::unique_ptr<QNetworkReply, ReplyDeleter> m_reply;
    QTimer m_stallTimer;
    QByteArray m_body;
    qint64 m_received = 0; // bytes of the body, whether kept in memory or handed to the sink
    // Set when the transfer aborts its own reply, so the abort is reported for its real cause.
    std::optional<TransferResult> m_ownAbort;
};

} // namespace brivano::update

Q_DECLARE_METATYPE(brivano::update::TransferResult)
