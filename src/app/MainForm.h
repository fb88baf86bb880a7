// The main window: the host of the player. It owns the shared state and the controls and wires
// them to the units that do the work (engine, settings, presets, playlists); it keeps no file
// format or signal processing of its own.
//
// One class, its methods spread over files by subsystem:
//   MainForm.cpp          life cycle: creation, first show, closing, destruction, start-up errors
//   MainFormLayout.cpp    the controls, menus and timers with their places and settings
//   MainFormSettings.cpp  settings file, recent-playlist slots, preferences
// Later subsystems add their methods in the marked sections below and in files of their own.
// Handlers are connected with member-function pointers, so no slot sections are needed.
//
// GUI thread only. Controls and state are public: every subsystem reads and writes them directly.
#pragma once

#include "audio/AudioEngine.h"

#include <QMainWindow>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QTextEdit;
class QTimer;

namespace brivano::settings {
class SettingsFile;
}

namespace brivano::app {

class ClientArea;
class CueSlider;
class Desktop;
class EqSlider;
class LedDisplay;
class StatusBar;
class TfrmPreferences;
class ValueSlider;
class WrapButton;

// Makes the sound output when the engine starts: a real device in the program, a null output in
// tests.
using OutputFactory = std::function<std::unique_ptr<audio::AudioOutput>()>;

// The status bar's panels.
enum StatusPanel { kPanelFiles = 0, kPanelTempo, kPanelPitch, kPanelCents, kPanelTransport };

inline constexpr int kClientWidth = 907;
inline constexpr int kClientHeight = 496;

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    // `documentsPath`: the user's documents folder, empty when it cannot be told. The engine must
    // outlive the window. Runs FormCreate; check startupFailed() before showing the window.
    TfrmMain(const QString& documentsPath, audio::AudioEngine& engine, OutputFactory makeOutput,
             Desktop& desktop, QWidget* parent = nullptr);
    // Runs FormDestroy.
    ~TfrmMain() override;

    // A fatal start-up failure was reported: the window must not be shown, nothing is saved.
    bool startupFailed() const { return m_startupFailed; }

    // ---- Life cycle (MainForm.cpp) ----
    void FormShow();
    void FormClose();
    void mnuExitClick();
    // The audio error box: the text, a line break and "(Error code: N)".
    void Error(const QString& text);

    // ---- Settings and preferences (MainFormSettings.cpp) ----
    void LoadRecentPlayLists();
    void ReadSettings();
    void SaveSettings();
    void mnuPreferencesClick();

    // ---- Player ----

    // ---- Presets ----

    // ---- Playlist ----

    // ---- Menus ----

    // ---- Player state ----
    audio::StreamHandle streamChannel = 0; // 0 = no file loaded
    double songLength = 0.0;               // days, whole seconds
    double tempoPrevious = 0.0;            // last non-zero positions of the sliders
    double pitchPrevious = 0.0;
    double centsPrevious = 0.0;
    bool IsScratchActive = false; // the user is moving the cue slider
    bool IsRepeat = false;        // loop mode
    int selectedAudioIndex = 0;   // playlist entry to return to after a search
    audio::FxHandle fxEQ = 0;
    audio::PeakEqBand eq{0, 0.0f, 0.0f, 0.0f, 0.0f, 0};
    QStringList recentFileList; // ten slots once the window is shown
    QStringList eqAndPitchList;
    QStringList presetList;
    QString uniqueIdentifier;
    QString appDataPath;                                 // the data folder, with a trailing "/"
    QString iniDataFile;                                 // appDataPath + "settings.ini"
    std::unique_ptr<settings::SettingsFile> iniSettings; // null when it could not be made
    QString currentPlayListFileName;
    QTextEdit* msgbox = nullptr;

    // ---- Controls, by region ----
    ClientArea* client = nullptr; // the 907 x 496 client area below the menu bar

    QListWidget* lbPresets = nullptr;
    QLineEdit* edtSearchAudio = nullptr;
    QPushButton* btnClearFilter = nullptr;
    QListWidget* lbPlayList = nullptr;

    WrapButton* btnDefaultSettings = nullptr;
    QFrame* panelLEDStart = nullptr;
    LedDisplay* ledPositionStart = nullptr; // holds the start pointer
    QFrame* panelLEDend = nullptr;
    LedDisplay* ledPositionEnd = nullptr; // holds the end pointer
    QPushButton* btnStartPosition = nullptr;
    QPushButton* btnStartMin = nullptr;
    QPushButton* btnStartPlus = nullptr;
    QPushButton* btnEndPosition = nullptr;
    QPushButton* btnEndMin = nullptr;
    QPushButton* btnEndPlus = nullptr;
    QPushButton* btnClearPreset = nullptr;
    QPushButton* btnStorePreset = nullptr;
    QLabel* lblPresetName = nullptr;
    QLineEdit* edtPresetName = nullptr;
    QPushButton* btnChangePreset = nullptr;
    QLabel* lblVolume = nullptr;
    ValueSlider* tbVolume = nullptr;
    QLabel* lblPitch = nullptr;
    ValueSlider* tbPitch = nullptr;
    QLabel* lblCents = nullptr;
    ValueSlider* tbCents = nullptr;
    QPushButton* btnSavePitch = nullptr;
    QLabel* lblSpeed = nullptr;
    ValueSlider* tbTempo = nullptr;
    QLabel* lblSetPosition = nullptr;
    CueSlider* hspositionScratch = nullptr;
    QLabel* lblMix = nullptr;
    QLabel* lblMixLeft = nullptr;
    QLabel* lblMixRight = nullptr;
    ValueSlider* tbMix = nullptr;

    QFrame* panelBanner = nullptr;
    QLabel* picBanner = nullptr;
    QWidget* paintFrame = nullptr;        // the spectrum's drawing area
    QCheckBox* chkPresetEnable = nullptr; // never shown: ticked = play between the pointers
    LedDisplay* ledPosition = nullptr;
    QCheckBox* chkEQ = nullptr;
    EqSlider* vsEQB0 = nullptr;
    EqSlider* vsEQB1 = nullptr;
    EqSlider* vsEQB2 = nullptr;
    EqSlider* vsEQB3 = nullptr;
    EqSlider* vsEQB4 = nullptr;
    EqSlider* vsEQB5 = nullptr;
    EqSlider* vsEQB6 = nullptr;
    EqSlider* vsEQB7 = nullptr;
    QPushButton* btnSaveEQ = nullptr;
    QPushButton* btnRewind = nullptr;
    QPushButton* btnPlay = nullptr;
    QPushButton* btnRepeat = nullptr;

    StatusBar* sb = nullptr;

    QMenu* mnuFile = nullptr;
    QAction* mnuPreferences = nullptr;
    QAction* mnuExit = nullptr;
    QAction* mnuCurrentPlaylist = nullptr;

    QTimer* TimerPosition = nullptr;     // 500 ms, from the first show on
    QTimer* TimerRender = nullptr;       // 33 ms, from creation on
    QTimer* TimerNotification = nullptr; // 2000 ms once after the first show

    TfrmPreferences* frmPreferences = nullptr;

    // vsEQB0..vsEQB7 in band order.
    std::array<EqSlider*, 8> eqSliders() const;

signals:
    // "Exit Program" was confirmed: the program ends (the host leaves its event loop).
    void endRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // MainForm.cpp
    void FormCreate();
    void FormDestroy();
    bool StartAudioEngine();
    void TimerNotificationTimer();

    // MainFormLayout.cpp
    void CreateControls();
    void CreateLeftColumn();
    void CreateMiddleColumn();
    void CreateRightColumn();
    void CreateStatusBar();
    void CreateMenus();
    void CreateTimers();
    void SetTabOrder();

    audio::AudioEngine& m_engine;
    OutputFactory m_makeOutput;
    Desktop& m_desktop;
    QString m_documentsPath;
    bool m_startupFailed = false;
    bool m_shown = false;
    bool m_settingsRead = false; // settings never read are never written back
};

// The box that reports a failed library check: caption (empty = the system's error caption) and
// text, for the library named by AudioEngine::checkLibraryVersions.
struct LibraryCheckBox {
    QString caption;
    QString text;
};
LibraryCheckBox LibraryCheckFailure(const std::string& library);

} // namespace brivano::app
