/*
 * Exposes MprisService on D-Bus through two stateless adaptors. The root adaptor answers the fixed
 * identity, URI scheme and MIME type lists itself and forwards Raise and Quit to the controls. The
 * player adaptor reads status, rate, metadata and the rate range from the service, which converts
 * them into MPRIS terms. It reads position and the can-flags straight from PlayerControls. Seek,
 * SetPosition and OpenUri go to the service, which checks and clamps them before anything reaches
 * the player.
 */
#include "app/MprisAdaptors.h"

#include "app/AppTexts.h"
#include "app/MprisService.h"

namespace brivano::app {

MprisRootAdaptor::MprisRootAdaptor(MprisService& service, QObject* object)
    : QDBusAbstractAdaptor(object), m_service(service) {}

QString MprisRootAdaptor::identity() const {
    // The identity is the application title constant, not anything the service holds.
    return QString::fromLatin1(kApplicationTitle);
}

QString MprisRootAdaptor::desktopEntry() const {
    return m_service.desktopEntry();
}

QStringList MprisRootAdaptor::supportedUriSchemes() const {
    // Only the file scheme is offered, matching MprisService::openUri, which ignores any URI that
    // is not a local file.
    return {QStringLiteral("file")};
}

QStringList MprisRootAdaptor::supportedMimeTypes() const {
    // A fixed list; nothing here asks the engine what it can decode.
    return {QStringLiteral("audio/mpeg"),     QStringLiteral("audio/x-wav"),
            QStringLiteral("audio/ogg"),      QStringLiteral("audio/flac"),
            QStringLiteral("audio/aac"),      QStringLiteral("audio/mp4"),
            QStringLiteral("audio/x-m4a"),    QStringLiteral("audio/x-ms-wma"),
            QStringLiteral("audio/x-mpegurl")};
}

void MprisRootAdaptor::Raise() {
    m_service.controls().raise();
}

void MprisRootAdaptor::Quit() {
    m_service.controls().quit();
}

MprisPlayerAdaptor::MprisPlayerAdaptor(MprisService& service, QObject* object)
    : QDBusAbstractAdaptor(object), m_service(service) {}

QString MprisPlayerAdaptor::playbackStatus() const {
    return m_service.playbackStatus();
}
// The service derives this from the tempo slider's percent.
double MprisPlayerAdaptor::rate() const {
    return m_service.rate();
}
// The service refuses non-finite rates, pauses on 0 and clamps the rest into the rate range.
void MprisPlayerAdaptor::setRate(double rate) {
    m_service.setRate(rate);
}
QVariantMap MprisPlayerAdaptor::metadata() const {
    return m_service.metadata();
}
// Read on every query and not among the properties MprisService announces; jumps reach clients
// through the Seeked signal instead.
qlonglong MprisPlayerAdaptor::position() const {
    return m_service.controls().positionUs();
}
double MprisPlayerAdaptor::minimumRate() const {
    return m_service.minimumRate();
}
double MprisPlayerAdaptor::maximumRate() const {
    return m_service.maximumRate();
}
bool MprisPlayerAdaptor::canGoNext() const {
    return m_service.controls().canGoNext();
}
bool MprisPlayerAdaptor::canGoPrevious() const {
    return m_service.controls().canGoPrevious();
}
bool MprisPlayerAdaptor::canPlay() const {
    return m_service.controls().canPlay();
}
bool MprisPlayerAdaptor::canPause() const {
    return m_service.controls().canPause();
}
bool MprisPlayerAdaptor::canSeek() const {
    return m_service.controls().canSeek();
}

void MprisPlayerAdaptor::Next() {
    m_service.controls().next();
}
void MprisPlayerAdaptor::Previous() {
    m_service.controls().previous();
}
void MprisPlayerAdaptor::Pause() {
    m_service.controls().pause();
}
void MprisPlayerAdaptor::PlayPause() {
    m_service.controls().playPause();
}
void MprisPlayerAdaptor::Stop() {
    m_service.controls().stop();
}
void MprisPlayerAdaptor::Play() {
    m_service.controls().play();
}
// The offset is relative and in microseconds; the service turns an overshoot past the end into
// Next.
void MprisPlayerAdaptor::Seek(qlonglong offset) {
    m_service.seek(offset);
}
// The service ignores the call unless trackId names the currently loaded track.
void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath& trackId, qlonglong position) {
    m_service.setPosition(trackId, position);
}
// The service opens only local files.
void MprisPlayerAdaptor::OpenUri(const QString& uri) {
    m_service.openUri(uri);
}

} // namespace brivano::app
