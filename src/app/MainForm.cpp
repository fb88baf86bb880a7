// Life cycle of the main window: creation, first show, the two ways out, destruction, and the
// start-up failures that end the program before the window is shown.
#include "app/MainForm.h"

#include "app/AppTexts.h"
#include "app/ClientArea.h"
#include "app/DataFolder.h"
#include "app/Desktop.h"
#include "app/Diagnostics.h"
#include "app/MessagePanel.h"
#include "app/PreferencesDialog.h"
#include "app/StatusBar.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QTimer>

#ifndef BRIVANO_VERSION_TEXT
#error "BRIVANO_VERSION_TEXT must come from the build"
#endif

namespace brivano::app {

LibraryCheckBox LibraryCheckFailure(const std::string& library) {
    if (library == "SoundTouch")
        return {QStringLiteral("Incorrect SoundTouch library"),
                QStringLiteral("An incorrect version of SoundTouch was loaded (2.x is required)")};
    // The FFmpeg libraries are named as the check found them; libavcodec also stands for a
    // missing decoder.
    const QString name =
        library.empty() ? QStringLiteral("libavcodec") : QString::fromStdString(library);
    return {QString(), QStringLiteral("An incorrect version of %1 was loaded").arg(name)};
}

TfrmMain::TfrmMain(const QString& documentsPath, audio::AudioEngine& engine,
                   OutputFactory makeOutput, Desktop& desktop, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint),
      m_engine(engine), m_session(std::make_unique<practice::PracticeSession>(engine)),
      m_makeOutput(std::move(makeOutput)), m_desktop(desktop), m_documentsPath(documentsPath) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QString::fromLatin1(kApplicationTitle));
    CreateControls();
    CreateMenus();
    CreateTimers();
    CreatePresets();
    CreatePlaylist();
    CreateShortcuts();
    // The client area keeps its designed size; the window is the menu bar plus that.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    FormCreate();
    // After the player's own wiring, so that the routine's status is shown after the transport's.
    CreatePractice();
}

TfrmMain::~TfrmMain() {
    FormDestroy();
}

void TfrmMain::FormCreate() {
    // The spectrum renderer for paintFrame first; the player's handlers with it.
    CreatePlayer();
    IsScratchActive = false;

    const auto dataFolder = EnsureDataFolder(m_documentsPath);
    if (!dataFolder) {
        qCCritical(lcBrivano).noquote() << "cannot create the data folder under" << m_documentsPath;
        m_desktop.showNotice(nullptr, QStringLiteral("Cannot create Data Directory!"));
        m_startupFailed = true;
        return;
    }
    appDataPath = *dataFolder;

    if (!OpenPresetStore()) {
        m_startupFailed = true;
        return;
    }
    m_session->setStore(cdsPlayList.get());

    if (!StartAudioEngine()) {
        m_startupFailed = true;
        return;
    }

    msgbox = CreateMsgBox(client);

    iniDataFile = appDataPath + QLatin1String(settings::kSettingsFileName);
    iniSettings = settings::SettingsFile::open(iniDataFile);
    if (!iniSettings) {
        qCCritical(lcBrivano).noquote() << "cannot use the settings file" << iniDataFile;
        m_desktop.showNotice(nullptr, QStringLiteral("Fout ") + iniDataFile);
    }

    // Reading the settings at the first show writes into the dialog, so it exists from now on.
    frmPreferences = new TfrmPreferences(m_desktop, this);
    frmPreferences->setSettingsFile(iniSettings.get(), iniDataFile);
    connect(frmPreferences, &TfrmPreferences::stretchPreferenceApplied, this,
            &TfrmMain::applyStretchPreference);
    connect(frmPreferences, &TfrmPreferences::spectrumPreferenceApplied, this,
            [this](int spectrum) { paintFrame->setVisible(spectrum != 0); });
    CreateHelpAndUpdateDialogs();
}

bool TfrmMain::StartAudioEngine() {
    std::string library;
    if (!audio::AudioEngine::checkLibraryVersions(&library)) {
        const LibraryCheckBox box = LibraryCheckFailure(library);
        m_desktop.showError(nullptr, box.caption, box.text);
        return false;
    }
    if (!m_engine.init(m_makeOutput ? m_makeOutput() : nullptr)) {
        Error(QStringLiteral("Error initializing audio!"));
        return false;
    }
    return true;
}

void TfrmMain::Error(const QString& text) {
    m_desktop.showIconlessError(
        this,
        text + QStringLiteral("\r\n(Error code: %1)").arg(static_cast<int>(m_engine.lastError())));
}

void TfrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (m_shown || m_startupFailed)
        return;
    m_shown = true;
    // The first-show steps run as soon as the window is on screen, not inside the show: they read
    // the settings and import the playlist, whose notices let pending events run, and among those
    // the window system's report of the window's first, provisional size would replace its designed
    // size.
    QMetaObject::invokeMethod(this, &TfrmMain::FormShow, Qt::QueuedConnection);
}

void TfrmMain::FormShow() {
    setWindowTitle(QStringLiteral("%1 [ Versions %2 ]%3")
                       .arg(QLatin1String(kApplicationTitle), QStringLiteral(BRIVANO_VERSION_TEXT),
                            QLatin1String(kMakerNotice)));
    if (const QScreen* screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    m_session->setRepeat(false);
    recentFileList = QStringList(settings::kRecentSlotCount, QString());
    LoadRecentPlayLists();
    ReadSettings();
    ShowPresetStoreNotice();
    sb->setPanelText(kPanelTempo, QStringLiteral("Tempo: Original"));
    sb->setPanelText(kPanelPitch, QStringLiteral("Pitch: Original"));
    sb->setPanelText(kPanelCents, QStringLiteral("Cents: Original"));
    TimerNotification->start();
    TimerPosition->start();
    m_firstShowDone = true;
    emit firstShown();
}

void TfrmMain::TimerNotificationTimer() {
    TimerNotification->stop();
    ShowMsgBox(msgbox, QStringLiteral("Always check and download latest version!"), 3000);
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}

void TfrmMain::FormClose() {
    // A load waiting for a fingerprint gives up: nothing of it reaches the store or the engine.
    if (m_fingerprintJob)
        m_fingerprintJob->cancel();
    // All sound stops at once; the rest of the shutdown follows when the window is destroyed.
    m_engine.free();
}

void TfrmMain::mnuExitClick() {
    if (!m_desktop.confirm(this,
                           QStringLiteral("Close\r\n%1?").arg(QLatin1String(kApplicationTitle))))
        return;
    emit endRequested();
}

void TfrmMain::FormDestroy() {
    if (TimerPosition)
        TimerPosition->stop();
    if (!m_startupFailed && m_settingsRead)
        SaveSettings();
    m_session->releaseStream();
    m_engine.free();
    if (frmPreferences)
        frmPreferences->setSettingsFile(nullptr, iniDataFile);
    iniSettings.reset();
    recentFileList.clear();
}

} // namespace brivano::app
