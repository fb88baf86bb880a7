/*
 * Implements the MPRIS player service on top of PlayerControls. The constructor creates both
 * adaptors as children, then wires the controls' changed signal to announceChanges and their
 * seeked signal to the player adaptor. registerOn exports the object and then takes the bus name,
 * and it records a snapshot of the announced properties. After every reported change, a fresh
 * snapshot is compared with the last one and only differing properties are sent in
 * PropertiesChanged. Rates are tempo percents shifted by one: rate = 1 + percent / 100.
 */
#include "app/MprisService.h"

#include "app/MprisAdaptors.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QUrl>
#include <cmath>

namespace brivano::app {

namespace {

// First argument of every PropertiesChanged signal sent here.
constexpr char kPlayerInterface[] = "org.mpris.MediaPlayer2.Player";

// Track id 7 gives "/org/mpris/MediaPlayer2/Track/7". The id changes with every load, so a path
// from an earlier load no longer matches.
QDBusObjectPath TrackPath(quint32 id) {
    return QDBusObjectPath(QStringLiteral("/org/mpris/MediaPlayer2/Track/%1").arg(id));
}

} // namespace

// m_bus starts as a connection with an empty name and is replaced in registerOn before any use.
// The adaptors exist before registration, so ExportAdaptors finds them.
MprisService::MprisService(PlayerControls& controls, const QString& desktopEntry, QObject* parent)
    : QObject(parent), m_controls(controls), m_desktopEntry(desktopEntry), m_bus(QString()) {
    new MprisRootAdaptor(*this, this);
    auto* player = new MprisPlayerAdaptor(*this, this);
    // announceChanges does nothing until registerOn succeeds, so changes before registration are
    // not sent.
    connect(&m_controls, &PlayerControls::changed, this, &MprisService::announceChanges);
    connect(&m_controls, &PlayerControls::seeked, player, &MprisPlayerAdaptor::Seeked);
}

// Unregisters only after a complete registration; a partial one was already undone in registerOn.
MprisService::~MprisService() {
    if (m_registered) {
        m_bus.unregisterObject(QLatin1String(kObjectPath));
        m_bus.unregisterService(QLatin1String(kServiceName));
    }
}

// Every failure path writes through error, so it must not be null.
bool MprisService::registerOn(const QDBusConnection& bus, QString* error) {
    m_bus = bus;
    if (!m_bus.isConnected()) {
        *error = QStringLiteral("no session bus: ") + m_bus.lastError().message();
        return false;
    }
    // The object goes first so that, if the name is taken, it can be withdrawn again and nothing
    // stays half registered.
    if (!m_bus.registerObject(QLatin1String(kObjectPath), this, QDBusConnection::ExportAdaptors)) {
        *error = QStringLiteral("cannot register the media-control object");
        return false;
    }
    if (!m_bus.registerService(QLatin1String(kServiceName))) {
        m_bus.unregisterObject(QLatin1String(kObjectPath));
        *error = QStringLiteral("cannot take the name %1: %2")
                     .arg(QLatin1String(kServiceName), m_bus.lastError().message());
        return false;
    }
    m_registered = true;
    // The baseline for announceChanges, so the first signal carries only what changed after
    // registration.
    m_lastPlayer = announcedPlayerProperties();
    return true;
}

QString MprisService::playbackStatus() const {
    switch (m_controls.status()) {
    case PlayerControls::Status::Playing:
        return QStringLiteral("Playing");
    case PlayerControls::Status::Paused:
        return QStringLiteral("Paused");
    case PlayerControls::Status::Stopped:
        // Stopped falls through to the shared return below.
        break;
    }
    return QStringLiteral("Stopped");
}

QVariantMap MprisService::metadata() const {
    const std::optional<PlayerControls::Track> track = m_controls.track();
    // Without a track, the map holds only the NoTrack id, with no length, title or URL.
    if (!track)
        return {
            {QStringLiteral("mpris:trackid"),
             QVariant::fromValue(QDBusObjectPath("/org/mpris/MediaPlayer2/TrackList/NoTrack"))}};
    QVariantMap map;
    map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(TrackPath(track->id)));
    map.insert(QStringLiteral("mpris:length"), QVariant::fromValue(qlonglong(track->lengthUs)));
    // A file without a tag title shows its display name instead.
    map.insert(QStringLiteral("xesam:title"),
               track->title.isEmpty() ? track->displayName : track->title);
    // xesam:artist is a list, so the single artist is wrapped in one; it is omitted when empty.
    if (!track->artist.isEmpty())
        map.insert(QStringLiteral("xesam:artist"), QStringList{track->artist});
    map.insert(QStringLiteral("xesam:url"),
               QUrl::fromLocalFile(track->path).toString(QUrl::FullyEncoded));
    return map;
}

double MprisService::rate() const {
    // A tempo of 25 percent gives 1.25, and -50 percent gives 0.5.
    return 1.0 + m_controls.tempoPercent() / 100.0;
}

void MprisService::setRate(double rate) {
    // NaN and infinities are ignored and the tempo stays as it was.
    if (!std::isfinite(rate))
        return; // not a rate at all: refused
    // A rate of 0 means pause; others outside the range are held within it.
    if (rate == 0.0) {
        m_controls.pause();
        return;
    }
    // If the maximum tempo is 100 percent, the maximum rate is 2.0. A requested 3.0 clamps to 2.0
    // and sets the tempo to 100 percent.
    m_controls.setTempoPercent((std::clamp(rate, minimumRate(), maximumRate()) - 1.0) * 100.0);
}

double MprisService::minimumRate() const {
    return 1.0 + m_controls.minimumTempoPercent() / 100.0;
}

double MprisService::maximumRate() const {
    return 1.0 + m_controls.maximumTempoPercent() / 100.0;
}

void MprisService::seek(qint64 offsetUs) {
    const std::optional<PlayerControls::Track> track = m_controls.track();
    if (!track || !m_controls.canSeek())
        return;
    // With a 10,000,000 µs track at 9,000,000 µs, +2,000,000 gives 11,000,000, which is past the
    // end, so next() runs. An offset of -12,000,000 gives -3,000,000, which is held at 0.
    const qint64 target = m_controls.positionUs() + offsetUs;
    // Past the end is the next track; before the start is the start.
    if (target > track->lengthUs) {
        m_controls.next();
        return;
    }
    m_controls.seekToUs(std::max<qint64>(target, 0));
}

void MprisService::setPosition(const QDBusObjectPath& trackId, qint64 positionUs) {
    const std::optional<PlayerControls::Track> track = m_controls.track();
    // A stale track id or a position outside the track is ignored, as the interface says.
    if (!track || !m_controls.canSeek() || trackId != TrackPath(track->id) || positionUs < 0 ||
        positionUs > track->lengthUs)
        return;
    m_controls.seekToUs(positionUs);
}

void MprisService::openUri(const QString& uri) {
    // isLocalFile is true only for file URLs, so http and other schemes are dropped without a
    // message.
    const QUrl url(uri);
    // Only local files: nothing is fetched from the network.
    if (url.isLocalFile())
        m_controls.openPaths({url.toLocalFile()});
}

// Position is not in this set, so playback moving on raises no PropertiesChanged.
QVariantMap MprisService::announcedPlayerProperties() const {
    return {{QStringLiteral("PlaybackStatus"), playbackStatus()},
            {QStringLiteral("Rate"), rate()},
            {QStringLiteral("Metadata"), metadata()},
            {QStringLiteral("CanGoNext"), m_controls.canGoNext()},
            {QStringLiteral("CanGoPrevious"), m_controls.canGoPrevious()},
            {QStringLiteral("CanPlay"), m_controls.canPlay()},
            {QStringLiteral("CanPause"), m_controls.canPause()},
            {QStringLiteral("CanSeek"), m_controls.canSeek()}};
}

void MprisService::announceChanges() {
    if (!m_registered)
        return;
    const QVariantMap now = announcedPlayerProperties();
    QVariantMap changed;
    // A key absent from the last snapshot yields an invalid QVariant, which differs from any
    // value, so such a key is announced.
    for (auto it = now.constBegin(); it != now.constEnd(); ++it)
        if (m_lastPlayer.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    // The snapshot is replaced even when nothing differs, so the next comparison starts from the
    // current state.
    m_lastPlayer = now;
    if (changed.isEmpty())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(
        QLatin1String(kObjectPath), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"));
    // The arguments are the interface, the changed values and an empty list of invalidated names.
    signal << QLatin1String(kPlayerInterface) << changed << QStringList();
    m_bus.send(signal);
}

} // namespace brivano::app
