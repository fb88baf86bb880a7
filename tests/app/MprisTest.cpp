// The media-key interface over a private session bus (the test program runs under
// dbus-run-session): every method and property as a desktop client sees them, from a connection
// of its own, and the Rate/tempo binding both ways.
#include "app/Controls.h"
#include "app/MainForm.h"
#include "app/MprisService.h"
#include "app/PathOpener.h"
#include "app/PlaylistTestSupport.h"
#include "app/StatusBar.h"
#include "app/ValueSlider.h"
#include "app/WindowPlayerControls.h"
#include "audio/fixtures/Fixtures.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QUrl>

using namespace brivano;
using namespace brivano::testing;
using app::TfrmMain;

namespace {

// The service registers under kService, so every call and signal subscription below addresses it
// there at kPath.
constexpr char kService[] = "org.mpris.MediaPlayer2.brivano";
constexpr char kPath[] = "/org/mpris/MediaPlayer2";
constexpr char kRoot[] = "org.mpris.MediaPlayer2";
constexpr char kPlayer[] = "org.mpris.MediaPlayer2.Player";
// MPRIS gives positions and lengths in microseconds, so one second is 1000000.
constexpr qint64 kSecondUs = 1000000;

// Receives the service's signals on the client's connection.
class SignalRecorder : public QObject {
    Q_OBJECT
public:
    QVariantMap announced; // the latest value PropertiesChanged gave for each property
    // Each position the Seeked signal carried, in arrival order.
    QList<qlonglong> seeked;

public slots:
    void propertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList&) {
        // Only Player-interface changes are kept, and a later announcement overwrites an earlier
        // value for the same property.
        if (interface == QLatin1String(kPlayer))
            for (auto it = changed.begin(); it != changed.end(); ++it)
                announced.insert(it.key(), it.value());
    }
    void onSeeked(qlonglong position) { seeked.append(position); }
};

class MprisTest : public PlaylistWindowTest {
protected:
    void SetUp() override {
        // A second, named bus connection acts as the desktop client, so calls and signals pass
        // through the bus daemon as they would for a real client.
        m_client = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, "mpris-test-client"));
        ASSERT_TRUE(m_client->isConnected()) << "the tests need a session bus (dbus-run-session)";
    }
    void TearDown() override {
        // The service is released before the client, and the named connection is removed from Qt's
        // registry so that the next test's connectToBus builds a new one.
        m_service.reset();
        m_client.reset();
        QDBusConnection::disconnectFromBus("mpris-test-client");
    }

    // The window with a playlist of a tagged three-second tone and an untagged two-second one,
    // the first loaded, and the service on the bus.
    TfrmMain& start(bool withPlaylist = true) {
        TfrmMain* w = nullptr;
        if (withPlaylist) {
            m_tagged = files() + "/tagged.wav";
            std::string output;
            // ffmpeg copies the three-second tone without re-encoding ("-c copy"), adding only the
            // title and artist tags that Metadata must report.
            EXPECT_TRUE(test::runProgram("ffmpeg",
                                         {"-y", "-loglevel", "error", "-i",
                                          tone("plain3.wav", 3).toStdString(), "-metadata",
                                          "title=Tone A", "-metadata", "artist=Test Artist", "-c",
                                          "copy", m_tagged.toStdString()},
                                         &output))
                << output;
            m_plain = tone("b.wav", 2);
            w = &showWithPlaylist(writeM3u("set.m3u", {m_tagged, m_plain}));
        } else {
            w = &showWindow();
            // With no playlist there is nothing to load, so the wait is for the window's first
            // show, at most five seconds.
            const QDeadlineTimer deadline(5000);
            while (!w->firstShowDone() && !deadline.hasExpired())
                QTest::qWait(2);
        }
        // The service sees the player only through these controls, which join the window, the
        // engine and the path opener.
        auto* opener = new app::PathOpener(*w);
        auto* controls = new app::WindowPlayerControls(*w, m_engine, *opener);
        // The second argument is what the root interface reports as DesktopEntry.
        m_service = std::make_unique<app::MprisService>(*controls, "example.brivano.Brivano");
        QString error;
        EXPECT_TRUE(m_service->registerOn(QDBusConnection::sessionBus(), &error))
            << error.toStdString();
        // Signals are subscribed on the client connection, so they are received only after
        // crossing the bus.
        EXPECT_TRUE(m_client->connect(kService, kPath, "org.freedesktop.DBus.Properties",
                                      "PropertiesChanged", &m_recorder,
                                      SLOT(propertiesChanged(QString, QVariantMap, QStringList))));
        EXPECT_TRUE(m_client->connect(kService, kPath, kPlayer, "Seeked", &m_recorder,
                                      SLOT(onSeeked(qlonglong))));
        return *w;
    }

    // A call as a client makes it; the event loop runs meanwhile, so the service can answer.
    QDBusMessage call(const char* interface, const char* method,
                      const QVariantList& arguments = {}) {
        QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, interface, method);
        message.setArguments(arguments);
        // The service lives in this process and answers from its event loop, so the call is
        // asynchronous and qWait keeps that loop running; a plain blocking call would not.
        QDBusPendingCall pending = m_client->asyncCall(message);
        const QDeadlineTimer deadline(5000);
        while (!pending.isFinished() && !deadline.hasExpired())
            QTest::qWait(2);
        EXPECT_TRUE(pending.isFinished()) << method;
        const QDBusMessage reply = pending.reply();
        // Any error reply fails the test and shows the service's error message.
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
            << method << ": " << reply.errorMessage().toStdString();
        return reply;
    }
    QVariant get(const char* property, const char* interface = kPlayer) {
        const QDBusMessage reply =
            call("org.freedesktop.DBus.Properties", "Get", {QString(interface), QString(property)});
        // An error reply has no arguments, so an empty QVariant is returned and the caller's
        // comparison fails.
        if (reply.arguments().isEmpty())
            return {};
        // Properties.Get wraps the value in a D-Bus variant; unwrapping gives the plain QVariant.
        return reply.arguments().at(0).value<QDBusVariant>().variant();
    }
    void set(const char* property, const QVariant& value) {
        // Set likewise takes its value as a D-Bus variant, hence the QDBusVariant wrapper.
        call("org.freedesktop.DBus.Properties", "Set",
             {QString(kPlayer), QString(property), QVariant::fromValue(QDBusVariant(value))});
    }
    // Metadata arrives as a D-Bus a{sv} argument, which qdbus_cast turns into a QVariantMap.
    QVariantMap metadata() { return qdbus_cast<QVariantMap>(get("Metadata")); }
    QString status() { return get("PlaybackStatus").toString(); }
    // What PropertiesChanged last announced for `property`, once it has (bounded wait).
    QVariant announced(const char* property, const QVariant& expected) {
        const QDeadlineTimer deadline(5000);
        // Polls every 2 ms for up to five seconds; it returns whatever was last announced, so a
        // mismatch shows up in the caller's check.
        while (m_recorder.announced.value(property) != expected && !deadline.hasExpired())
            QTest::qWait(2);
        return m_recorder.announced.value(property);
    }

    QString m_tagged;
    QString m_plain;
    std::unique_ptr<QDBusConnection> m_client;
    std::unique_ptr<app::MprisService> m_service;
    SignalRecorder m_recorder;
};

TEST_F(MprisTest, TheRootInterfaceNamesThePlayerAndRaisesItsWindow) {
    TfrmMain& w = start();
    EXPECT_EQ(get("Identity", kRoot), "Brivano");
    EXPECT_EQ(get("DesktopEntry", kRoot), "example.brivano.Brivano");
    EXPECT_EQ(get("CanRaise", kRoot), true);
    EXPECT_EQ(get("HasTrackList", kRoot), false);
    EXPECT_EQ(get("SupportedUriSchemes", kRoot), QStringList{"file"});
    w.showMinimized();
    // Raise over the bus must restore the minimized window.
    call(kRoot, "Raise");
    EXPECT_FALSE(w.isMinimized());
}

TEST_F(MprisTest, MetadataAndAbilitiesFollowTheLoadedFileAndThePlaylist) {
    start();
    QVariantMap track = metadata();
    EXPECT_EQ(track.value("xesam:title"), "Tone A");
    EXPECT_EQ(track.value("xesam:artist"), QStringList{"Test Artist"});
    // Three seconds are 3 * 1000000 = 3000000 microseconds.
    EXPECT_EQ(track.value("mpris:length").toLongLong(), 3 * kSecondUs);
    // The URL is the file's local-file URL in fully encoded form.
    EXPECT_EQ(track.value("xesam:url"), QUrl::fromLocalFile(m_tagged).toString(QUrl::FullyEncoded));
    EXPECT_EQ(status(), "Stopped");
    EXPECT_EQ(get("CanPlay"), true);
    EXPECT_EQ(get("CanPause"), false) << "nothing plays";
    EXPECT_EQ(get("CanSeek"), true);
    EXPECT_EQ(get("CanGoNext"), true);
    EXPECT_EQ(get("CanGoPrevious"), false) << "the first entry";
    EXPECT_EQ(get("CanControl"), true);

    call(kPlayer, "Next");
    track = metadata();
    // The untagged file falls back to its display name, its base name "b".
    EXPECT_EQ(track.value("xesam:title"), "b") << "no tags: the display name";
    EXPECT_FALSE(track.contains("xesam:artist"));
    EXPECT_EQ(loadedSeconds(), 2);
    EXPECT_EQ(status(), "Stopped") << "Next loads, as the arrow key in the list does";
    EXPECT_EQ(get("CanGoNext"), false);
    EXPECT_EQ(get("CanGoPrevious"), true);
    const QDeadlineTimer deadline(5000);
    // The announcement can arrive after the reply to Next, so this waits up to five seconds for
    // it.
    while (qdbus_cast<QVariantMap>(m_recorder.announced.value("Metadata")).value("xesam:title") !=
               "b" &&
           !deadline.hasExpired())
        QTest::qWait(2);
    EXPECT_EQ(qdbus_cast<QVariantMap>(m_recorder.announced.value("Metadata")).value("xesam:title"),
              "b")
        << "the new track is announced";
    call(kPlayer, "Next"); // no further entry: nothing happens
    EXPECT_EQ(loadedSeconds(), 2);
    call(kPlayer, "Previous");
    EXPECT_EQ(loadedSeconds(), 3);
}

TEST_F(MprisTest, WithoutAFileNothingCanBeDone) {
    start(false);
    // With nothing loaded, the track id is the NoTrack object path.
    EXPECT_EQ(metadata().value("mpris:trackid").value<QDBusObjectPath>().path(),
              "/org/mpris/MediaPlayer2/TrackList/NoTrack");
    for (const char* ability : {"CanPlay", "CanPause", "CanSeek", "CanGoNext", "CanGoPrevious"})
        EXPECT_EQ(get(ability), false) << ability;
    call(kPlayer, "PlayPause"); // as Space with no entry: "No Audio", nothing plays
    EXPECT_EQ(status(), "Stopped");
}

TEST_F(MprisTest, TheTransportMethodsActAsTheSpaceBarAndThePlayButton) {
    TfrmMain& w = start();
    auto* const sb = FindControl<app::StatusBar>(w, "sb");
    call(kPlayer, "PlayPause");
    EXPECT_EQ(status(), "Playing");
    EXPECT_TRUE(FindControl<QPushButton>(w, "btnPlay")->isChecked());
    EXPECT_EQ(sb->panelText(app::kPanelTransport), "<spacebar> Stop Audio");
    // PlaybackStatus is announced by signal, possibly after the reply, so the bounded wait is
    // needed.
    EXPECT_EQ(announced("PlaybackStatus", "Playing"), "Playing");
    EXPECT_EQ(get("CanPause"), true);
    EXPECT_EQ(get("CanPlay"), false);
    call(kPlayer, "Play"); // already playing: nothing changes
    EXPECT_EQ(status(), "Playing");

    call(kPlayer, "Pause");
    EXPECT_EQ(status(), "Paused");
    EXPECT_EQ(sb->panelText(app::kPanelTransport), "<spacebar> Continue Audio");
    EXPECT_EQ(announced("PlaybackStatus", "Paused"), "Paused");
    call(kPlayer, "Pause"); // already paused: nothing changes
    EXPECT_EQ(status(), "Paused");

    call(kPlayer, "Play");
    EXPECT_EQ(status(), "Playing");
    // Next while playing plays the next entry from its start.
    call(kPlayer, "Next");
    EXPECT_EQ(status(), "Playing");
    EXPECT_EQ(loadedSeconds(), 2);

    call(kPlayer, "Stop");
    EXPECT_EQ(status(), "Stopped");
    EXPECT_EQ(announced("PlaybackStatus", "Stopped"), "Stopped");
}

TEST_F(MprisTest, SeekAndSetPositionMoveAsTheCueSliderAndRefuseWhatIsOutOfRange) {
    start();
    const auto position = [this] { return get("Position").toLongLong(); };

    // Seek is relative to the current position: from 0 it lands at 1 s.
    call(kPlayer, "Seek", {qlonglong(1 * kSecondUs)});
    EXPECT_EQ(position(), 1 * kSecondUs);
    const QDeadlineTimer deadline(5000);
    while (m_recorder.seeked.isEmpty() && !deadline.hasExpired())
        QTest::qWait(2);
    EXPECT_EQ(m_recorder.seeked, QList<qlonglong>{1 * kSecondUs})
        << "Seeked tells the new position";
    // 1 s minus 5 s would be -4 s, which becomes 0.
    call(kPlayer, "Seek", {qlonglong(-5 * kSecondUs)});
    EXPECT_EQ(position(), 0) << "before the start is the start";

    // SetPosition acts only when its id matches the loaded track's mpris:trackid.
    const QDBusObjectPath id = metadata().value("mpris:trackid").value<QDBusObjectPath>();
    call(kPlayer, "SetPosition", {QVariant::fromValue(id), qlonglong(2 * kSecondUs)});
    EXPECT_EQ(position(), 2 * kSecondUs);
    // Ignored: another track's id, a negative position, one past the end.
    call(kPlayer, "SetPosition",
         {QVariant::fromValue(QDBusObjectPath("/org/mpris/MediaPlayer2/Track/999")), qlonglong(0)});
    call(kPlayer, "SetPosition", {QVariant::fromValue(id), qlonglong(-1)});
    // The track is 3 s long, so 4 s lies past its end.
    call(kPlayer, "SetPosition", {QVariant::fromValue(id), qlonglong(4 * kSecondUs)});
    EXPECT_EQ(position(), 2 * kSecondUs);

    // Past the end of the track is the next track.
    call(kPlayer, "Seek", {qlonglong(10 * kSecondUs)});
    // 10 s on from 2 s passes the 3 s end, so the two-second entry is loaded.
    EXPECT_EQ(loadedSeconds(), 2);
}

TEST_F(MprisTest, RateAndTheTempoSliderFollowEachOther) {
    TfrmMain& w = start();
    auto* const tbTempo = FindControl<app::ValueSlider>(w, "tbTempo");
    // Rate is 1 + tempo / 100, so the tempo slider's range of -75 to 75 gives rates 0.25 to 1.75.
    EXPECT_DOUBLE_EQ(get("Rate").toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(get("MinimumRate").toDouble(), 0.25);
    EXPECT_DOUBLE_EQ(get("MaximumRate").toDouble(), 1.75);

    const struct {
        double rate;
        double tempo;
    } cases[] = {{0.7, -30.0}, {1.13, 13.0}, {5.0, 75.0}, {0.1, -75.0}, {1.0, 0.0}};
    // A set Rate becomes tempo (rate - 1) * 100, limited to -75..75: 0.7 gives -30, 1.13 gives 13,
    // 5.0 stops at 75 and 0.1 at -75; Rate then reads back 1 + tempo / 100.
    for (const auto& c : cases) {
        set("Rate", c.rate);
        EXPECT_DOUBLE_EQ(tbTempo->position(), c.tempo) << c.rate;
        EXPECT_DOUBLE_EQ(get("Rate").toDouble(), 1.0 + c.tempo / 100.0) << c.rate;
    }
    // The slider moved in the window: Rate follows and is announced.
    tbTempo->setPosition(20.0);
    // Slider 20 gives 1 + 20 / 100 = 1.2.
    EXPECT_DOUBLE_EQ(get("Rate").toDouble(), 1.2);
    EXPECT_EQ(announced("Rate", 1.2), 1.2);
    EXPECT_EQ(FindControl<app::StatusBar>(w, "sb")->panelText(app::kPanelTempo), "Tempo: 120%");

    // Rate 0 pauses, as the interface says.
    call(kPlayer, "Play");
    set("Rate", 0.0);
    // Rate 0 pauses playback instead of moving the slider, which stays at 20.
    EXPECT_EQ(status(), "Paused");
    EXPECT_DOUBLE_EQ(tbTempo->position(), 20.0);
}

} // namespace

#include "MprisTest.moc"
