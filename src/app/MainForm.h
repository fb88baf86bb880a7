// The main window: the host of the player. It owns the shared state and the controls and wires
// them to the units that do the work (engine, settings, presets, playlists); it keeps no file
// format or signal processing of its own.
//
// One class, its methods spread over files by subsystem:
//   MainForm.cpp          life cycle: creation, first show, closing, destruction, start-up errors
//   MainFormLayout.cpp    the controls, menus and timers with their places and settings
//   MainFormSettings.cpp  settings file, recent-playlist slots, preferences
//   MainFormMenus.cpp     Help menu, update command, shortcuts and their routing
// Later subsystems add their methods in the marked sections below and in files of their own.
// Handlers are connected with member-function pointers, so no slot sections are needed.
//
// The window is a view of the practice session (src/practice), which holds the player's state and
// rules: the controls show what the session announces and pass the user's actions to it.
//
// GUI thread only.
#pragma once

#include "app/Spectrum.h"
#include "audio/AudioEngine.h"
#include "practice/ExportJob.h"
#include "practice/ExportPlan.h"
#include "practice/PracticeSession.h"
#include "presets/FingerprintJob.h"
#include "presets/PresetStore.h"

#include <QMainWindow>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QMenu;
class QPushButton;
class QTextEdit;
class QTimer;

namespace brivano::settings {
class SettingsFile;
}

namespace brivano::playlist {
class PlaylistModel;
}

namespace brivano::waveform {
class WaveformLoader;
}

namespace brivano::app {

class PracticeDialog;

class ClientArea;
class CueSlider;
class Desktop;
class EqSlider;
class LedDisplay;
class HelpWindow;
class KeyRouter;
class StatusBar;
class TfrmAbout;
class TfrmExport;
class TfrmExportProgress;
class TfrmPreferences;
class TfrmUpdate;
class ValueSlider;
class WrapButton;
struct StartupEnvironment;
class WaveformStrip;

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
    // FormShow has run (firstShown was sent).
    bool firstShowDone() const { return m_firstShowDone; }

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
    // Loading (MainFormLoad.cpp). False only when a newer load (another selection) or the
    // window's closing replaced this one while the file's fingerprint was read: the caller then
    // leaves the transport to the newer load.
    bool LoadAudio(const QString& _audioFileName);
    // Transport (MainFormTransport.cpp).
    void SetPlayButton(bool _restart, bool _doPlay);
    void SetStopButton();
    void RewindAudio();
    void UpdateRepeat();
    // A released key, after the window checked that it belongs to no edit field's typing.
    void FormKeyUp(int key);
    void btnPlayClick();
    // The playlist has a selected entry: the transport keys act only then.
    bool hasPlaylistSelection() const;
    void TimerPositionTimer();
    // Sound controls (MainFormSound.cpp).
    void tbTempoPositionChanged(double position);
    void tbPitchPositionChanged(double position);
    void tbCentsPositionChanged(double position);
    void tbVolumePositionChanged(double position);
    void tbMixPositionChanged(double position);
    void ToggleTempo();
    void TogglePitch();
    void SetDefaultSettings();
    // Equaliser (MainFormEqualizer.cpp).
    void chkEQClick();
    void UpdateEQ(int b, int pos);
    // Spectrum (MainFormSpectrum.cpp).
    void TimerRenderTimer();

private:
    std::unique_ptr<TSpectrum> spectrum; // the renderer for paintFrame, made by FormCreate

    // ---- Presets ----
    // The store, loading and the preset list (MainFormPresets.cpp).
    std::unique_ptr<presets::PresetStore>
        cdsPlayList; // opened by FormCreate, which ends start-up without it
    QAction* mnuLocatePresetData = nullptr;

public:
    void mnuLocatePresetDataClick();
    void lbPresetsClick();
    void lbPresetsDblClick();
    void lbPresetsKeyPress(int key);
    void lbPresetsEnter();
    // Naming, saving and clearing (MainFormPresetEdit.cpp). The key press handler returns true
    // when the key is discarded.
    bool edtPresetNameKeyPress(const QKeyEvent* event);
    void edtPresetNameKeyUp(int key);
    void btnChangePresetMouseUp();
    void btnStorePresetClick();
    void btnClearPresetMouseUp();
    // Loop pointers (MainFormLoopPoints.cpp).
    void btnStartPositionClick();
    void btnStartMinClick();
    void btnStartPlusClick();
    void btnEndPositionClick();
    void btnEndMinClick();
    void btnEndPlusClick();
    // Per-file pitch and equaliser (MainFormMemory.cpp).
    void btnSavePitchMouseUp();
    void btnSaveEQMouseUp();

private:
    void CreatePresets();
    // FormCreate's store step: false (after the error box) when no store can be had.
    bool OpenPresetStore();
    // The notice about a damaged store file kept aside, once the start-up load is over.
    void ShowPresetStoreNotice();
    void showStoreFailure(const QString& errorText);
    // The preset controls act only while a file is loaded.
    bool presetsActive() const;
    bool lbPresetsKey(QKeyEvent* event);
    void applyPreset();
    void renamePreset();
    // After a name was given or a preset saved: Space, Enter and the arrows act on playback again.
    void handKeysToTransport();
    void clearPreset();
    void savePitch();
    void saveEQ();
    void restoreEqAndPitch();
    // Shows the pointers the session holds: whole seconds on the displays, the exact value to the
    // millisecond in their tooltips.
    void ShowPointers();
    // The step of a "-" or "+" click by the modifier held: 1 s, Shift 0.1 s, Ctrl 0.01 s.
    static practice::NudgeStep NudgeStepHeld();
    // Whether applying a preset restores the file's pitch and equaliser (the preference).
    bool restoresEqAndPitch() const;
    QString m_presetStoreNotice;

public:
    // ---- Playlist ----
    // Files (MainFormPlaylistFiles.cpp). ImportPlaylist and WritePlaylist return false when the
    // file could not be read or written; the error box was shown and nothing changed.
    bool ImportPlaylist(const QString& m3uFileName);
    bool WritePlaylist(const QString& fileName);
    void actOpenPlaylistExecute();
    void actSavePlaylistAsExecute();
    void actAddDemoPlaylistExecute();
    // "Open Playlist..." after its dialog: stop the stream, import the file.
    void OpenPlaylistFile(const QString& m3uFileName);
    // The demo playlist: "demoPlayList.m3u" in the data folder.
    QString demoPlayListFile() const;
    // Panel (MainFormPlaylistPanel.cpp, MainFormPlaylistSearch.cpp).
    void lbPlayListEnter();
    // The current entry's file, which becomes the entry a search returns to; empty without an
    // entry, or when the file is gone ("File not found" is shown then).
    QString pickCurrentPlaylistFile();
    void lbPlayListListClick();
    void lbPlayListListDblClick();
    void actAddFileExecute();
    // "Add Audio File(s)..." after its dialog, with the files in the dialog's order.
    void AddAudioFiles(const QStringList& files);
    void actRemoveFileExecute();
    void actSortByNameExecute();
    void SortPlaylistByName();
    void actClearPlaylistExecute();
    void actLocateFileExecute();
    void edtSearchAudioChange(const QString& text);
    void edtSearchAudioEnter();
    void edtSearchAudioKeyUp(int key);
    void btnClearFilterMouseUp();
    void actSearchFileExecute();
    // Enables the six playlist commands, then disables them while the filter is on or a stream
    // plays. Runs when the context menu opens and before any of its item shortcuts acts.
    void PopupMenuPopup();
    // The entry behind the list's current row, -1 when the list has no current row.
    int currentPlaylistEntry() const;
    // Makes the row showing `entry` current and the only one selected (the first row when the
    // entry is not shown; none when no row is). Not a user's selection: loads nothing.
    void setCurrentPlaylistEntry(int entry);
    // Recent playlists (MainFormRecent.cpp; LoadRecentPlayLists is with the settings).
    void AddRecentPlayList(const QString& path);
    void SaveRecentPlayLists();
    void OpenRecentPlayList(int slot);
    void ClearRecentPlayLists();
    void RemoveInvalidPlayLists();
    void mnuPopupClearRecentClick();
    void actClearRecentPlaylistExecute();
    void actRemoveInvalidPlaylistExecute();
    // The playlist the panel's changes are written to ("Current Playlist"); empty before the
    // settings were read.
    const QString& currentPlaylistFile() const { return currentPlayListFileName; }
    // The entry the playlist returns to when a search ends; -1 when no entry was current.
    int searchReturnEntry() const { return selectedAudioIndex; }

private:
    // mnuPopupRecent1..mnuPopupRecent10 in slot order.
    std::array<QAction*, 10> recentItems() const;

    playlist::PlaylistModel* playlistEntries = nullptr; // the entries lbPlayList shows
    // The playlist commands. Made with the playlist panel; the menus place them.
    QAction* actAddFile = nullptr;
    QAction* actAddDemoPlaylist = nullptr;
    QAction* actOpenPlaylist = nullptr;
    QAction* actSavePlaylistAs = nullptr;
    QAction* actRecentPlaylist = nullptr; // the "Recent Playlist" submenu's own item
    QAction* actRemoveInvalidPlaylist = nullptr;
    QAction* actClearRecentPlaylist = nullptr;
    QAction* actLocateFile = nullptr;
    QAction* actRemoveFile = nullptr;
    QAction* actSortByName = nullptr;
    QAction* actClearPlaylist = nullptr;
    QAction* actSearchFile = nullptr;
    // The list's context menu. Its items for "Add Audio File(s)...", "Open Playlist..." and
    // "Save Playlist As..." are its own (they carry shortcuts of their own) and run the actions;
    // the other items are the actions themselves.
    QMenu* PopupMenu = nullptr;
    QAction* pmAddFile = nullptr;
    QAction* pmOpenPlaylist = nullptr;
    QAction* pmSavePlaylistAs = nullptr;
    // The "Recent Playlist" submenu: ten slot items, a separator and the two commands.
    QMenu* mnuRecentPlaylist = nullptr;
    QAction* mnuPopupRecent1 = nullptr;
    QAction* mnuPopupRecent2 = nullptr;
    QAction* mnuPopupRecent3 = nullptr;
    QAction* mnuPopupRecent4 = nullptr;
    QAction* mnuPopupRecent5 = nullptr;
    QAction* mnuPopupRecent6 = nullptr;
    QAction* mnuPopupRecent7 = nullptr;
    QAction* mnuPopupRecent8 = nullptr;
    QAction* mnuPopupRecent9 = nullptr;
    QAction* mnuPopupRecent10 = nullptr;
    QAction* mnuPopupClearRecent = nullptr;
    QAction* mnuRecentRemoveInvalidPlaylist = nullptr;

private:
    // MainFormPlaylistSetup.cpp
    void CreatePlaylist();
    void CreatePlaylistActions();
    void CreatePlaylistMenus();
    void ConnectPlaylistPanel();
    // Puts the playlist commands and the "Recent Playlist" submenu at the top of the File menu.
    void PlacePlaylistCommandsInFileMenu();
    // MainFormPlaylistPanel.cpp
    void ShowPlaylistCount(int count);
    // "Current Playlist: " and the path, shown as it is (an "&" is no mnemonic).
    void ShowCurrentPlaylistCaption(const QString& path);
    // Writes the playlist after the panel's entries changed: to the current playlist, or through
    // "Save Playlist As..." when there is none. False only when a write failed.
    bool SavePlaylistAfterChange();
    // MainFormPlaylistFiles.cpp
    bool SavePlaylistAs(); // false only when a write failed; a cancelled dialog is not a failure
    // MainFormRecent.cpp: the ten recent items show the slots (caption and hint = path, visible
    // while the slot is filled). LoadRecentPlayLists calls it after reading the slots.
    void ShowRecentPlayLists();

public:
    // ---- Menus ----

    // ---- Player state: the session's; the window keeps only what its controls need ----
    practice::PracticeSession& session() { return *m_session; }
    const practice::PracticeSession& session() const { return *m_session; }

private:
    // The window's own units that wire themselves to its controls.
    friend class IdlePolicy;
    friend class PathOpener;
    friend class WindowPlayerControls;
    friend int RunBrivano(const StartupEnvironment& environment, Desktop& desktop);

    bool IsScratchActive = false; // the user is moving the cue slider
    int selectedAudioIndex = 0;   // playlist entry to return to after a search
    QStringList recentFileList;   // ten slots once the window is shown
    QString appDataPath;          // the data folder, with a trailing "/"
    QString iniDataFile;          // appDataPath + "settings.ini"
    std::unique_ptr<settings::SettingsFile> iniSettings; // null when it could not be made
    QString currentPlayListFileName;
    QTextEdit* msgbox = nullptr;

    // ---- Controls, by region ----
    ClientArea* client = nullptr; // the 907 x 496 client area below the menu bar

    QListWidget* lbPresets = nullptr;
    QLineEdit* edtSearchAudio = nullptr;
    QPushButton* btnClearFilter = nullptr;
    QListView* lbPlayList = nullptr; // shows playlistEntries

    WrapButton* btnDefaultSettings = nullptr;
    QFrame* panelLEDStart = nullptr;
    LedDisplay* ledPositionStart = nullptr; // shows the start pointer
    QFrame* panelLEDend = nullptr;
    LedDisplay* ledPositionEnd = nullptr; // shows the end pointer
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
    QCheckBox* chkPresetEnable = nullptr; // never shown: mirrors the session's preset-loop flag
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

public:
    // ---- Help menu, update command and shortcuts (MainFormMenus.cpp) ----
    void actShowHelpExecute();
    void mnuWebsiteClick();
    void mnuAboutClick();
    void actCheckForUpdatesExecute();

private:
    QMenu* mnuHelp = nullptr;
    QAction* actShowHelp = nullptr;
    QAction* mnuWebsite = nullptr;
    QAction* mnuAbout = nullptr;
    QAction* mnuCheckForUpdates = nullptr; // the command on the menu bar
    QAction* actCheckForUpdates = nullptr; // in the action list, bound to no menu item
    // Created with the preferences dialog; null when the start-up failed before.
    TfrmAbout* frmAbout = nullptr;
    TfrmUpdate* frmUpdate = nullptr;
    HelpWindow* helpWindow = nullptr;

    // vsEQB0..vsEQB7 in band order.
    std::array<EqSlider*, 8> eqSliders() const;

signals:
    // "Exit Program" was confirmed: the program ends (the host leaves its event loop).
    void endRequested();
    // FormShow is over: the settings are read and the remembered playlist is in the panel.
    void firstShown();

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

    // MainFormMenus.cpp
    void CreateHelpMenu();
    void CreateShortcuts();
    void CreateHelpAndUpdateDialogs();
    KeyRouter* keyRouter = nullptr;
    void SetTabOrder();

    // Player (MainFormPlayer.cpp and the other player files)
    void CreatePlayer();
    // The session's announcements shown on the controls (MainFormPlayerView.cpp).
    void ConnectSessionToControls();
    // The fingerprint, read on a thread of its own while the window keeps answering; `cancelled`
    // when a newer load or the window's closing came first (MainFormPresetHooks.cpp).
    // `alsoRun` runs on the fingerprint's thread after it (see FingerprintJob).
    presets::FingerprintResult fingerprintAnswering(const QString& path,
                                                    std::function<void()> alsoRun = {});
    presets::FingerprintJob* m_fingerprintJob = nullptr; // the one a load waits for, if any
    // Steps of LoadAudio: the preset list filled from the session's presets, and applying the
    // first preset.
    void ShowPresetList();
    void applyFirstPreset();
    void ShowSongLength();
    void FollowSongLength(std::int64_t oldSeconds, std::int64_t newSeconds);
    // The stretcher the preferences choose for playback.
    audio::StretchEngine playbackStretcher() const;
    void applyStretchPreference();
    void ShowTransport(bool playing, const QString& panelText);
    void StepCue(int seconds);
    void CuePressed();
    void CueReleased();
    void CueChanged(int seconds);
    audio::AudioEngine& m_engine;
    // Made first and gone last, after the stream it holds was released by FormDestroy.
    std::unique_ptr<practice::PracticeSession> m_session;
    OutputFactory m_makeOutput;
    Desktop& m_desktop;
    QString m_documentsPath;
    bool m_startupFailed = false;
    bool m_shown = false;
    bool m_firstShowDone = false;
    bool m_settingsRead = false; // settings never read are never written back

    // ---- The practice routine (MainFormPractice.cpp) ----
    void CreatePractice();
    void actPracticeExecute();
    // M (missed pass) and B (back off); true when `key` is one of them.
    bool PracticeKeyUp(int key);
    void ShowRoutineStatus(const QString& text);
    QMenu* mnuPractice = nullptr;
    QAction* actPractice = nullptr;
    QAction* mnuMissedPass = nullptr;
    QAction* mnuBackOff = nullptr;
    PracticeDialog* frmPractice = nullptr;
    // Export Audio (MainFormExport.cpp)
    void CreateExport();
    void mnuExportAudioClick();
    // After the export dialog's OK: the save dialog, then the render.
    void ExportChosen(const practice::ExportChoice& choice);
    void ExportFinished(const practice::ExportOutcome& outcome);
    // "Export Audio..." acts with a file loaded and no export running.
    void UpdateExportCommand();
    QAction* mnuExportAudio = nullptr;
    TfrmExport* frmExport = nullptr;
    TfrmExportProgress* frmExportProgress = nullptr;
    practice::ExportJob* m_exportJob = nullptr;
    QString m_exportFolder; // where the last export went; empty: the loaded file's folder
    // The waveform strip above the client area (MainFormWaveform.cpp): made with the controls,
    // tied to the session with the player.
    void CreateWaveformStrip(QWidget* frame);
    void ConnectWaveformStrip();
    // Starts the overview of the stream just opened (from the cache when there is one).
    void LoadWaveform();
    waveform::WaveformLoader* m_waveformLoader = nullptr;
    WaveformStrip* waveformStrip = nullptr;
};

// The box that reports a failed library check: caption (empty = the system's error caption) and
// text, for the library named by AudioEngine::checkLibraryVersions.
struct LibraryCheckBox {
    QString caption;
    QString text;
};
LibraryCheckBox LibraryCheckFailure(const std::string& library);

} // namespace brivano::app
