// The desktop's media controls and the keyboard's media keys: the MPRIS D-Bus interface
// (org.mpris.MediaPlayer2 and org.mpris.MediaPlayer2.Player at /org/mpris/MediaPlayer2, under
// the name org.mpris.MediaPlayer2.brivano on the session bus). It reaches the player only
// through PlayerControls. Properties are compared after every change the controls report, and
// those that differ are announced with PropertiesChanged. GUI thread.
#pragma once

#include "app/PlayerControls.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace brivano::app {

class MprisService : public QObject {
    Q_OBJECT
public:
    static constexpr char kServiceName[] = "org.mpris.MediaPlayer2.brivano";
    static constexpr char kObjectPath[] = "/org/mpris/MediaPlayer2";

    // `desktopEntry`: the desktop entry's name without ".desktop".
    MprisService(PlayerControls& controls, const QString& desktopEntry, QObject* parent = nullptr);
    ~MprisService() override;

    // Registers on `bus`. False (with the reason) when the bus or the name is not to be had; the
    // program then runs without media keys.
    bool registerOn(const QDBusConnection& bus, QString* error);

    // ---- org.mpris.MediaPlayer2.Player, as the adaptor forwards it
    PlayerControls& controls() { return m_controls; }
    QString playbackStatus() const;
    QVariantMap metadata() const;
    double rate() const;
    void setRate(double rate);
    double minimumRate() const;
    double maximumRate() const;
    void seek(qint64 offsetUs);
    void setPosition(const QDBusObjectPath& trackId, qint64 positionUs);
    void openUri(const QString& uri);
    QString desktopEntry() const { return m_desktopEntry; }

private:
    // The Player interface's properties that announce their changes.
    QVariantMap announcedPlayerProperties() const;
    void announceChanges();

    PlayerControls& m_controls;
    QString m_desktopEntry;
    QDBusConnection m_bus;
    QVariantMap m_lastPlayer;
    bool m_registered = false;
};

} // namespace brivano::app
