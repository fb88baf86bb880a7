// The update dialog against a real HTTP server on 127.0.0.1 with a signing key made for the test.
#include "app/UpdateForm.h"
#include "app/ScriptedDesktop.h"
#include "update/TestCrypto.h"
#include "update/TestHttpServer.h"
#include "update/UpdateTexts.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace brivano;
using namespace std::chrono_literals;
using app::TfrmUpdate;
using test::CannedResponse;
using test::SigningKey;
using test::TestHttpServer;
using RecordedBox = brivano::testing::RecordedBox;
using ScriptedDesktop = brivano::testing::ScriptedDesktop;

namespace {

// An upper bound only: every wait ends as soon as its condition holds.
constexpr int kWaitLimitMs = 20000;

// The three paths the dialog requests from the local server: the version text, the installer, and
// the installer's signature file.
const QByteArray kVersionPath = "/brv/update.txt";
const QByteArray kInstallerPath = "/download/SetupVXB.exe";
const QByteArray kSignaturePath = "/download/SetupVXB.exe.sig";

// Fills the buffer with a fixed, position-dependent pattern, so the kept file can be compared byte
// for byte with what was served.
QByteArray installerBytes(qsizetype size) {
    QByteArray data(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        data[i] = static_cast<char>((i * 197 + i / 311) & 0xFF);
    return data;
}

// Turns the update text constants into QString for comparison with recorded box texts.
QString text(const char* latin1) {
    return QString::fromLatin1(latin1);
}

} // namespace

// Each test gets its own temporary data folder, signing key and local HTTP server. The scripted
// desktop records message boxes and opened URLs.
class UpdateFormTest : public ::testing::Test {
protected:
    // The server must listen before settings() reads its base URL.
    void SetUp() override { ASSERT_TRUE(m_server.listen()); }

    update::UpdateSettings settings() const {
        update::UpdateSettings s;
        s.baseUrl = m_server.baseUrl();
        s.publicKeyBase64 = m_key.publicKeyBase64();
        s.currentVersion = QStringLiteral("1.0.3.0");
        s.dataFolder = m_dir.path();
        s.stallTimeout = 10s;
        return s;
    }

    // Assigning m_dialog destroys any earlier dialog first, so each loop case works with a fresh
    // one. The call returns only after the window has been exposed.
    TfrmUpdate& open(const update::UpdateSettings& s) {
        m_dialog = std::make_unique<TfrmUpdate>(m_desktop, s);
        m_dialog->showModal();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_dialog.get()));
        return *m_dialog;
    }
    TfrmUpdate& open() { return open(settings()); }

    void serveVersion(const QByteArray& body) {
        CannedResponse response;
        response.body = body;
        m_server.setResponse(kVersionPath, response);
    }

    // A genuine installer and signature; tests spoil what they need afterwards.
    void serveInstaller(const QByteArray& content, qsizetype chunkSize = 0) {
        CannedResponse installer;
        installer.body = content;
        installer.chunkSize = chunkSize;
        m_server.setResponse(kInstallerPath, installer);
        CannedResponse signature;
        signature.body = m_key.sign(content);
        m_server.setResponse(kSignaturePath, signature);
    }

    // The checker is no longer busy once a check or download has ended, whether it succeeded or
    // failed. The wait gives up after kWaitLimitMs.
    void waitUntilIdle(TfrmUpdate& dialog) {
        ASSERT_TRUE(
            QTest::qWaitFor([&dialog] { return !dialog.checker().isBusy(); }, kWaitLimitMs));
    }

    void clickCheck(TfrmUpdate& dialog) {
        QTest::mouseClick(dialog.btnCheckForUpdates, Qt::LeftButton);
        waitUntilIdle(dialog);
    }

    // Checks against a newer server version, then downloads through the link. With a paced
    // installer, the server sends a piece every `paceMs` once it has the request.
    void checkAndDownload(TfrmUpdate& dialog, int paceMs = 0) {
        serveVersion("1.0.4.0");
        clickCheck(dialog);
        ASSERT_TRUE(dialog.lblDownload->isVisible());
        // The request count before the click lets the wait below see the installer request arrive,
        // so pacing starts only once the server holds it.
        const qsizetype before = m_server.requests().size();
        QTest::mouseClick(dialog.lblDownload, Qt::LeftButton);
        if (paceMs > 0) {
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return m_server.requests().size() > before; }, kWaitLimitMs));
            m_server.sendChunksEvery(paceMs);
        }
        waitUntilIdle(dialog);
    }

    QString keptInstaller() const { return m_dir.filePath(QStringLiteral("SETUP/SetupVXB.exe")); }
    QStringList setupEntries() const {
        // Hidden files are listed too, so any file left in SETUP shows up.
        return QDir(m_dir.filePath(QStringLiteral("SETUP"))).entryList(QDir::Files | QDir::Hidden);
    }

    // The three signs of a ready download must all be absent: the ready text, the install button,
    // and any URL handed to the desktop.
    void expectNothingReady(const TfrmUpdate& dialog) {
        EXPECT_TRUE(dialog.lblFile->text().isEmpty()) << dialog.lblFile->text().toStdString();
        EXPECT_TRUE(dialog.btnInstallNewVersion->isHidden());
        EXPECT_TRUE(m_desktop.openedUrls().isEmpty());
    }

    // m_dialog is declared last, so it is destroyed before the server, key and folder it was built
    // with.
    QTemporaryDir m_dir;
    SigningKey m_key;
    TestHttpServer m_server;
    ScriptedDesktop m_desktop;
    std::unique_ptr<TfrmUpdate> m_dialog;
};

// A fixed-size modal tool window, centred on the screen's available area. It shows only the
// version until the check button is pressed.
TEST_F(UpdateFormTest, OpensShowingOnlyTheProgramVersion) {
    TfrmUpdate& dialog = open();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Check for Update"));
    EXPECT_EQ(dialog.size(), QSize(528, 211));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_TRUE(dialog.windowFlags() & Qt::Tool);
    EXPECT_EQ(dialog.windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(dialog.geometry().center(), dialog.screen()->availableGeometry().center());

    EXPECT_EQ(dialog.currentVersionString, QStringLiteral("1.0.3.0"));
    EXPECT_EQ(dialog.lblCurrentVersion->text(), QStringLiteral("Current Program Version: 1.0.3.0"));
    EXPECT_TRUE(dialog.lblInfo->text().isEmpty());
    EXPECT_TRUE(dialog.lblDownload->isHidden());
    expectNothingReady(dialog);
    EXPECT_EQ(dialog.progressBar->value(), 0);
    EXPECT_FALSE(dialog.TimerInstall->isActive());
    EXPECT_EQ(dialog.TimerInstall->interval(), 1000);
    EXPECT_TRUE(dialog.TimerInstall->isSingleShot());
    EXPECT_TRUE(m_server.requests().isEmpty()); // nothing is asked before the button

    const QLabel* link = dialog.lblDownload;
    EXPECT_EQ(link->text(), QStringLiteral("Download latest Version"));
    EXPECT_EQ(link->font().pointSize(), 10);
    EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);

    // Exact geometry of every control in the dialog.
    const std::pair<QWidget*, QRect> places[] = {
        {dialog.btnCheckForUpdates, QRect(17, 14, 152, 25)},
        {dialog.lblCurrentVersion, QRect(193, 22, 320, 18)},
        {dialog.lblInfo, QRect(19, 64, 496, 13)},
        {dialog.lblDownload, QRect(19, 95, 494, 17)},
        {dialog.lblFile, QRect(19, 130, 496, 13)},
        {dialog.btnInstallNewVersion, QRect(17, 159, 152, 25)},
        {dialog.btnOK, QRect(420, 159, 100, 25)},
        {dialog.progressBar, QRect(0, 195, 528, 16)},
    };
    for (const auto& [widget, place] : places)
        EXPECT_EQ(widget->geometry(), place) << widget->objectName().toStdString();
}

TEST_F(UpdateFormTest, ShowsTheResultOfACheck) {
    struct Case {
        const char* name;
        std::function<void(TestHttpServer&, update::UpdateSettings&)> arrange;
        QString info;     // lblInfo afterwards
        bool link;        // "Download latest Version" shown
        QString errorBox; // empty: no box at all
    };
    const auto serve = [](QByteArray body, const char* program = "1.0.3.0") {
        return [body, program](TestHttpServer& server, update::UpdateSettings& s) {
            CannedResponse response;
            response.body = body;
            server.setResponse(kVersionPath, response);
            s.currentVersion = QString::fromLatin1(program);
        };
    };
    // The latest-version text is expected when the server's version is the same or older.
    const QString latest = text(update::kTextLatestVersion);
    const Case cases[] = {
        {"newer, shown as received",
         serve("1.0.4.0\r\n"),
         QStringLiteral("New Version Available: 1.0.4.0\r\n"),
         true,
         {}},
        {"same", serve("1.0.3.0"), latest, false, {}},
        {"older", serve("0.9.9.9\n"), latest, false, {}},
        {"a two-digit part is newer",
         serve("1.0.10.0"),
         QStringLiteral("New Version Available: 1.0.10.0"),
         true,
         {}},
        {"parts compare one by one",
         serve("1.1.0.0", "1.0.10.0"),
         QStringLiteral("New Version Available: 1.1.0.0"),
         true,
         {}},
        {"and not as one number", serve("1.0.10.0", "1.1.0.0"), latest, false, {}},
        {"empty file", serve(""), {}, false, {}},
        {"not found", [](TestHttpServer&, update::UpdateSettings&) {}, {}, false, {}},
        {"connection refused",
         [](TestHttpServer&, update::UpdateSettings& s) {
             // Nothing listens on this port, so the connection fails; like the other network
             // failures, it shows no box.
             s.baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(test::UnusedLocalPort());
         },
         {},
         false,
         {}},
        {"stalled",
         [](TestHttpServer& server, update::UpdateSettings& s) {
             CannedResponse response;
             response.stall = true;
             server.setResponse(kVersionPath, response);
             // The server never answers, and the 300 ms stall timeout ends the check quickly,
             // silently.
             s.stallTimeout = 300ms;
         },
         {},
         false,
         {}},
        {"an error page delivered as success",
         serve("<html>Maintenance</html>"),
         {},
         false,
         QStringLiteral("'<html>Maintenance</html>' is not a valid version number.\n"
                        "A version is made of numbers separated by dots, for example 1.0.4.0.")},
    };
    // The version path is first set to 404, so a case that arranges nothing sees "not found"; the
    // other cases overwrite it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_desktop.clear();
        CannedResponse gone;
        gone.status = 404;
        m_server.setResponse(kVersionPath, gone);
        update::UpdateSettings s = settings();
        c.arrange(m_server, s);
        TfrmUpdate& dialog = open(s);
        // Leftovers of an earlier check must go the moment a new one starts.
        dialog.lblInfo->setText(QStringLiteral("stale"));
        dialog.lblDownload->show();

        clickCheck(dialog);
        EXPECT_EQ(dialog.updateInfoURL, s.baseUrl + QStringLiteral("/brv/update.txt"));
        EXPECT_EQ(dialog.lblInfo->text(), c.info);
        EXPECT_EQ(dialog.lblDownload->isVisible(), c.link);
        EXPECT_TRUE(dialog.isVisible());
        // Only a version text that cannot be parsed raises a box, an Error whose text quotes what
        // was received.
        if (c.errorBox.isEmpty()) {
            EXPECT_TRUE(m_desktop.boxes().isEmpty())
                << m_desktop.boxTexts().join('|').toStdString();
        } else {
            ASSERT_EQ(m_desktop.boxes().size(), 1);
            EXPECT_EQ(m_desktop.boxes()[0].kind, RecordedBox::Kind::Error);
            EXPECT_EQ(m_desktop.boxes()[0].text, c.errorBox);
        }
    }
}

TEST_F(UpdateFormTest, DownloadsWithProgressAndOffersTheInstall) {
    // Six pieces 150 ms apart give the network layer time to report progress several times.
    const QByteArray content = installerBytes(6 * 16 * 1024);
    serveInstaller(content, 16 * 1024);
    TfrmUpdate& dialog = open();
    // Pairs the bar's maximum with each new value, so values counted against the full size can be
    // told apart.
    QList<QPair<int, int>> seen; // (maximum, value) of the bar at every change
    QObject::connect(dialog.progressBar, &QProgressBar::valueChanged, [&seen, &dialog](int value) {
        seen.append({dialog.progressBar->maximum(), value});
    });

    checkAndDownload(dialog, 150);

    EXPECT_EQ(dialog.updateEXEURL, m_server.baseUrl() + QStringLiteral("/download/SetupVXB.exe"));
    EXPECT_EQ(dialog.lblFile->text(), QStringLiteral("Updates Ready To Install"));
    EXPECT_TRUE(dialog.btnInstallNewVersion->isVisible());
    // After a successful download the bar is back at 0.
    EXPECT_EQ(dialog.progressBar->value(), 0);
    EXPECT_TRUE(m_desktop.boxes().isEmpty()) << m_desktop.boxTexts().join('|').toStdString();
    QFile kept(keptInstaller());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), content);

    // Progress counted up to the whole size against a maximum of the whole size.
    QList<int> during;
    // Keeps only positive values counted against the full size. These must number at least two,
    // never decrease, and end at the full size.
    for (const auto& [maximum, value] : seen) {
        if (maximum == content.size() && value > 0)
            during.append(value);
    }
    ASSERT_GE(during.size(), 2);
    EXPECT_TRUE(std::is_sorted(during.begin(), during.end()));
    EXPECT_EQ(during.last(), content.size());
}

TEST_F(UpdateFormTest, AFailedDownloadLeavesNothingReady) {
    using Kind = RecordedBox::Kind;
    const QByteArray content = installerBytes(20000);
    struct Case {
        const char* name;
        std::function<void(TestHttpServer&, update::UpdateSettings&, const SigningKey&)> spoil;
        Kind kind;
        const char* message;
    };
    // Builds a spoil step that makes path answer with status and an HTML body.
    const auto respond = [](QByteArray path, int status, QByteArray body = "<html>no</html>") {
        return [path, status, body](TestHttpServer& server, update::UpdateSettings&,
                                    const SigningKey&) {
            CannedResponse response;
            response.status = status;
            response.body = body;
            server.setResponse(path, response);
        };
    };
    // Network failures end in a Notice; a missing or wrong signature ends in an Error.
    const Case cases[] = {
        {"installer not found", respond(kInstallerPath, 404), Kind::Notice,
         update::kTextUrlNotFound},
        {"server error", respond(kInstallerPath, 500), Kind::Notice, update::kTextConnectionError},
        {"connection refused",
         [](TestHttpServer&, update::UpdateSettings& s, const SigningKey&) {
             s.baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(test::UnusedLocalPort());
         },
         Kind::Notice, update::kTextConnectionError},
        {"stalled in the middle",
         [content](TestHttpServer& server, update::UpdateSettings& s, const SigningKey&) {
             CannedResponse response;
             response.body = content;
             response.chunkSize = 4096;
             // One 4096-byte piece is sent, then the response stalls until the 300 ms stall
             // timeout gives up.
             response.chunksBeforeStall = 1;
             server.setResponse(kInstallerPath, response);
             s.stallTimeout = 300ms;
         },
         Kind::Notice, update::kTextConnectionError},
        {"signature missing", respond(kSignaturePath, 404), Kind::Error,
         update::kTextSignatureMissing},
        {"signature by another key",
         [content](TestHttpServer& server, update::UpdateSettings&, const SigningKey&) {
             CannedResponse response;
             // A new SigningKey signs the same bytes with a different key, so checking against
             // m_key's public half fails.
             response.body = SigningKey().sign(content);
             server.setResponse(kSignaturePath, response);
         },
         Kind::Error, update::kTextSignatureInvalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_desktop.clear();
        serveInstaller(content);
        update::UpdateSettings s = settings();
        c.spoil(m_server, s, m_key);
        TfrmUpdate& dialog = open(s);
        // As if an earlier download had succeeded: a failed one must take the offer back.
        dialog.lblFile->setText(text(update::kTextUpdatesReady));
        dialog.btnInstallNewVersion->show();

        // The download is started directly, without a check first.
        dialog.lblDownloadMouseUp();
        waitUntilIdle(dialog);

        ASSERT_EQ(m_desktop.boxes().size(), 1) << m_desktop.boxTexts().join('|').toStdString();
        EXPECT_EQ(m_desktop.boxes()[0].kind, c.kind);
        EXPECT_EQ(m_desktop.boxes()[0].text, text(c.message));
        expectNothingReady(dialog);
        EXPECT_EQ(dialog.progressBar->value(), 0);
        // A failed download must leave no file, partial or whole, in SETUP.
        EXPECT_TRUE(setupEntries().isEmpty()) << setupEntries().join(' ').toStdString();
        EXPECT_TRUE(dialog.isVisible());
    }
}

// After OK and reopening, the info text and link are cleared but the ready installer is still
// offered.
TEST_F(UpdateFormTest, AReadyDownloadIsStillOfferedWhenReopenedUntilTheNextCheck) {
    serveInstaller(installerBytes(5000));
    TfrmUpdate& dialog = open();
    checkAndDownload(dialog);
    ASSERT_TRUE(dialog.btnInstallNewVersion->isVisible());

    QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    dialog.showModal();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    EXPECT_TRUE(dialog.lblInfo->text().isEmpty());
    EXPECT_TRUE(dialog.lblDownload->isHidden());
    EXPECT_EQ(dialog.lblFile->text(), QStringLiteral("Updates Ready To Install"));
    EXPECT_TRUE(dialog.btnInstallNewVersion->isVisible());

    // A new check starts from a clean slate, before the server has even answered, and calls
    // off an installation asked for a moment before.
    QTest::mouseClick(dialog.btnInstallNewVersion, Qt::LeftButton);
    ASSERT_TRUE(dialog.TimerInstall->isActive());
    CannedResponse stalled;
    stalled.stall = true;
    m_server.setResponse(kVersionPath, stalled);
    QTest::mouseClick(dialog.btnCheckForUpdates, Qt::LeftButton);
    EXPECT_TRUE(dialog.lblFile->text().isEmpty());
    EXPECT_TRUE(dialog.btnInstallNewVersion->isHidden());
    EXPECT_FALSE(dialog.TimerInstall->isActive());
}

TEST_F(UpdateFormTest, InstallOpensTheVerifiedInstallerAndAsksToQuit) {
    serveInstaller(installerBytes(5000));
    TfrmUpdate& dialog = open();
    checkAndDownload(dialog);
    QSignalSpy quit(&dialog, &TfrmUpdate::quitRequested);

    // Any mouse button released over the button starts the timer; nothing happens before it fires.
    QTest::mouseClick(dialog.btnInstallNewVersion, Qt::RightButton);
    EXPECT_TRUE(dialog.TimerInstall->isActive());
    dialog.TimerInstall->stop();
    QTest::mouseClick(dialog.btnInstallNewVersion, Qt::LeftButton);
    ASSERT_TRUE(dialog.TimerInstall->isActive());
    EXPECT_TRUE(m_desktop.openedUrls().isEmpty());
    EXPECT_EQ(quit.count(), 0);

    // Emitting timeout directly runs the install step at once instead of waiting a second.
    QMetaObject::invokeMethod(dialog.TimerInstall, "timeout");
    EXPECT_FALSE(dialog.TimerInstall->isActive());
    EXPECT_EQ(m_desktop.openedUrls(), QList<QUrl>{QUrl::fromLocalFile(keptInstaller())});
    EXPECT_EQ(quit.count(), 1);
    EXPECT_TRUE(m_desktop.boxes().isEmpty()) << m_desktop.boxTexts().join('|').toStdString();
}

// When the desktop refuses to open the installer, an Error box names the file by its native path.
// No quit is asked for, and the file and button remain.
TEST_F(UpdateFormTest, AnInstallerThatTheDesktopCannotOpenKeepsTheProgramRunning) {
    serveInstaller(installerBytes(5000));
    TfrmUpdate& dialog = open();
    checkAndDownload(dialog);
    QSignalSpy quit(&dialog, &TfrmUpdate::quitRequested);
    m_desktop.setOpenUrlSucceeds(false);

    QTest::mouseClick(dialog.btnInstallNewVersion, Qt::LeftButton);
    QMetaObject::invokeMethod(dialog.TimerInstall, "timeout");

    EXPECT_EQ(m_desktop.openedUrls(), QList<QUrl>{QUrl::fromLocalFile(keptInstaller())});
    ASSERT_EQ(m_desktop.boxes().size(), 1);
    EXPECT_EQ(m_desktop.boxes()[0].kind, RecordedBox::Kind::Error);
    EXPECT_TRUE(m_desktop.boxes()[0].text.contains(QDir::toNativeSeparators(keptInstaller())));
    EXPECT_EQ(quit.count(), 0);
    EXPECT_TRUE(dialog.isVisible());
    // The verified download stays for another try.
    EXPECT_TRUE(QFile::exists(keptInstaller()));
    EXPECT_TRUE(dialog.btnInstallNewVersion->isVisible());
}

// Before starting, the installer is checked again. Appended bytes fail the signature, and a
// deleted file is reported as missing. Either way the kept file is gone afterwards and the offer
// is withdrawn.
TEST_F(UpdateFormTest, AnInstallerThatNoLongerVerifiesIsNotStarted) {
    struct Case {
        const char* name;
        std::function<void(const QString& installer)> spoil;
        const char* message;
    };
    const Case cases[] = {
        {"changed on disk",
         [](const QString& installer) {
             QFile file(installer);
             ASSERT_TRUE(file.open(QIODevice::Append));
             file.write("tampered");
         },
         update::kTextSignatureInvalid},
        {"deleted", [](const QString& installer) { QFile::remove(installer); },
         update::kTextInstallerMissing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_desktop.clear();
        serveInstaller(installerBytes(5000));
        TfrmUpdate& dialog = open();
        checkAndDownload(dialog);
        ASSERT_TRUE(dialog.btnInstallNewVersion->isVisible());
        QSignalSpy quit(&dialog, &TfrmUpdate::quitRequested);
        c.spoil(keptInstaller());

        QTest::mouseClick(dialog.btnInstallNewVersion, Qt::LeftButton);
        QMetaObject::invokeMethod(dialog.TimerInstall, "timeout");

        ASSERT_EQ(m_desktop.boxes().size(), 1);
        EXPECT_EQ(m_desktop.boxes()[0].kind, RecordedBox::Kind::Error);
        EXPECT_EQ(m_desktop.boxes()[0].text, text(c.message));
        expectNothingReady(dialog);
        EXPECT_EQ(quit.count(), 0);
        EXPECT_FALSE(QFile::exists(keptInstaller()));
        EXPECT_TRUE(dialog.isVisible());
    }
}

// Each way of closing cancels the download in flight. The server sees its paced connection closed,
// and no file or box is left behind.
TEST_F(UpdateFormTest, ClosingTheDialogCancelsARunningDownload) {
    struct Case {
        const char* name;
        std::function<void(TfrmUpdate&)> close;
    };
    const Case cases[] = {
        {"OK", [](TfrmUpdate& d) { QTest::mouseClick(d.btnOK, Qt::LeftButton); }},
        {"close box", [](TfrmUpdate& d) { d.close(); }},
        {"Esc", [](TfrmUpdate& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_desktop.clear();
        // The server sends the first piece and holds back the rest until told.
        serveInstaller(installerBytes(64 * 1024), 4096);
        TfrmUpdate& dialog = open();
        const qsizetype before = m_server.requests().size();
        dialog.lblDownloadMouseUp();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return m_server.requests().size() > before; }, kWaitLimitMs));
        // Confirms a download is in flight at the moment of closing.
        ASSERT_TRUE(dialog.checker().isBusy());

        c.close(dialog);

        EXPECT_FALSE(dialog.isVisible());
        EXPECT_FALSE(dialog.checker().isBusy());
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return m_server.pacedConnectionClosed(); }, kWaitLimitMs));
        EXPECT_TRUE(setupEntries().isEmpty()) << setupEntries().join(' ').toStdString();
        EXPECT_TRUE(m_desktop.boxes().isEmpty()) << m_desktop.boxTexts().join('|').toStdString();
        expectNothingReady(dialog);
    }
}

// Only a definite Disconnected keeps the dialog shut and shows a Notice. Unknown is treated like
// Online. In no case is a request sent.
TEST_F(UpdateFormTest, OnlyADefiniteOfflineKeepsTheDialogShut) {
    using update::Connectivity;
    struct Case {
        const char* name;
        Connectivity connectivity;
        bool opens;
    };
    const Case cases[] = {
        {"online", Connectivity::Online, true},
        {"the system cannot tell", Connectivity::Unknown, true},
        {"offline", Connectivity::Disconnected, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_desktop.clear();
        TfrmUpdate dialog(m_desktop, settings());
        // Replaces the system's connectivity query with the case's fixed answer.
        dialog.setConnectionTest([&c] { return c.connectivity; });
        dialog.checkForUpdates();
        EXPECT_EQ(dialog.isVisible(), c.opens);
        if (c.opens) {
            EXPECT_TRUE(m_desktop.boxes().isEmpty());
        } else {
            ASSERT_EQ(m_desktop.boxes().size(), 1);
            EXPECT_EQ(m_desktop.boxes()[0].kind, RecordedBox::Kind::Notice);
            EXPECT_EQ(m_desktop.boxes()[0].text,
                      QStringLiteral("You are not connected to the Internet!"));
        }
    }
    EXPECT_TRUE(m_server.requests().isEmpty());
}
