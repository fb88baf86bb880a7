/*
 * Runs one GET through a QNetworkReply held in m_reply and turns its end into a single
 * TransferResult. start() sends the request and wires the reply's signals, and readyRead feeds
 * takeData(), which hands each chunk to the sink or appends it to m_body under the cap. The stall
 * timer and takeData()'s own checks call abortWith(), which records the cause in m_ownAbort before
 * aborting the reply. onFinished() then classifies the outcome, with a recorded own cause taking
 * precedence, and emits finished().
 */
#include "update/HttpTransfer.h"

#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

namespace brivano::update {

namespace {

// AlwaysNetwork plus the disabled cache save keep the check from reading or leaving a stale stored
// copy.
QNetworkRequest makeRequest(const QUrl& url, const QByteArray& userAgent) {
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    return request;
}

// The body's length as the server announced it, when the body arrives as sent: a compressed body
// is unpacked on the way and its unpacked length is not announced.
std::optional<qint64> announcedLength(const QNetworkReply& reply) {
    const QByteArray encoding = reply.rawHeader("Content-Encoding").trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity")
        return std::nullopt;
    bool ok = false;
    const qint64 length = reply.header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
    return ok ? std::optional<qint64>(length) : std::nullopt;
}

} // namespace

HttpTransfer::HttpTransfer(QNetworkAccessManager& network, QUrl url, Options options,
                           QObject* parent)
    : QObject(parent), m_network(network), m_url(std::move(url)), m_options(std::move(options)) {
    // Single shot: each restart by a reply signal begins a fresh stall period, so the timer fires
    // only after a full period of silence.
    m_stallTimer.setSingleShot(true);
    // A coarse timer may fire 5 % early; the stall time is a promise to the user.
    m_stallTimer.setTimerType(Qt::PreciseTimer);
    m_stallTimer.setInterval(m_options.stallTimeout);
    connect(&m_stallTimer, &QTimer::timeout, this, [this] {
        abortWith(TransferResult::Status::Stalled,
                  QStringLiteral("No data for %1 ms").arg(m_options.stallTimeout.count()));
    });
}

HttpTransfer::~HttpTransfer() {
    // Aborts a running reply without emitting finished(), so no signal follows once the transfer
    // is being destroyed.
    cancel();
}

void HttpTransfer::start() {
    // A second start() drops the earlier reply silently, and the resets below keep its bytes and
    // abort cause out of the new result.
    cancel();
    m_body.clear();
    m_received = 0;
    m_ownAbort.reset();
    m_reply.reset(m_network.get(makeRequest(m_url, m_options.userAgent)));
    QNetworkReply* reply = m_reply.get();
    // Any sign of life from the server postpones the stall abort.
    const auto alive = [this] { m_stallTimer.start(); };
    connect(reply, &QNetworkReply::metaDataChanged, this, alive);
    connect(reply, &QNetworkReply::redirected, this, alive);
    connect(reply, &QNetworkReply::readyRead, this, [this] {
        m_stallTimer.start();
        takeData();
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        m_stallTimer.start();
        // QNetworkReply gives received before total; this signal puts total first.
        emit progress(total, received);
    });
    connect(reply, &QNetworkReply::finished, this, &HttpTransfer::onFinished);
    m_stallTimer.start();
}

void HttpTransfer::cancel() {
    m_stallTimer.stop();
    if (!m_reply)
        return;
    // Disconnecting before abort() keeps the finished signal that the abort raises from reaching
    // onFinished().
    m_reply->disconnect(this);
    m_reply->abort();
    m_reply.reset();
}

void HttpTransfer::takeData() {
    if (!m_reply || m_ownAbort)
        return;
    const QByteArray data = m_reply->readAll();
    if (data.isEmpty())
        return;
    m_received += data.size();
    if (m_options.sink) {
        // A short write counts as failure; m_received already includes the chunk.
        if (m_options.sink->write(data) != data.size())
            abortWith(TransferResult::Status::WriteFailed, m_options.sink->errorString());
        return;
    }
    // The cap applies to the whole body: with the default 65536, 65000 bytes held plus a 600-byte
    // chunk give 65600, so the result is TooLarge and m_body keeps the 65000.
    if (m_body.size() + data.size() > m_options.maxInMemory) {
        abortWith(TransferResult::Status::TooLarge,
                  QStringLiteral("More than %1 bytes").arg(m_options.maxInMemory));
        return;
    }
    m_body.append(data);
}

void HttpTransfer::abortWith(TransferResult::Status status, const QString& errorText) {
    // Only the first cause is kept: a stall after TooLarge, for instance, is ignored.
    if (!m_reply || m_ownAbort)
        return;
    TransferResult result;
    result.status = status;
    result.errorText = errorText;
    m_ownAbort = result;
    m_reply->abort(); // finishes the reply, which reports m_ownAbort
}

void HttpTransfer::onFinished() {
    m_stallTimer.stop();
    // Bytes still buffered when the reply ends are taken before the outcome is decided, so the
    // length test sees all of them.
    takeData();
    TransferResult result;
    const QVariant statusAttribute = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    result.httpStatus = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
    const QNetworkReply::NetworkError error = m_reply->error();
    // Order matters: an own abort leaves the reply with an error too, and a 404 or 410 response
    // also sets a reply error, so each of these tests must come before the generic error case.
    if (m_ownAbort) {
        result.status = m_ownAbort->status;
        result.errorText = m_ownAbort->errorText;
    } else if (error == QNetworkReply::InsecureRedirectError) {
        result.status = TransferResult::Status::InsecureRedirect;
        result.errorText = m_reply->errorString();
    } else if (result.httpStatus == 404 || result.httpStatus == 410) {
        result.status = TransferResult::Status::NotFound;
        result.errorText = m_reply->errorString();
    } else if (error != QNetworkReply::NoError) {
        result.status = TransferResult::Status::ConnectionFailed;
        result.errorText = m_reply->errorString();
    } else if (const std::optional<qint64> announced = announcedLength(*m_reply);
               announced && *announced != m_received) {
        // A connection closed part-way can end the reply without an error; what came is then
        // only part of the file and must not be taken for all of it.
        result.status = TransferResult::Status::ConnectionFailed;
        result.errorText = QStringLiteral("The server announced %1 bytes and sent %2")
                               .arg(*announced)
                               .arg(m_received);
    } else {
        result.status = TransferResult::Status::Ok;
    }
    // The reply is released before the emit, because after it this object may be gone.
    m_reply.reset();
    emit finished(result); // the receiver may delete this transfer
}

} // namespace brivano::update
