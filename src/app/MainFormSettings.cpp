// "settings.ini" as the window uses it: the recent-playlist slots and the settings read at the
// first show, the values saved at the end, and the preferences dialog.
#include "app/AppErrors.h"
#include "app/AppTexts.h"
#include "app/Desktop.h"
#include "app/MainForm.h"
#include "app/PreferencesDialog.h"
#include "app/RadioGroup.h"
#include "app/ValueSlider.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"

#include <QAction>
#include <QFileInfo>

namespace brivano::app {

void TfrmMain::LoadRecentPlayLists() {
    recentFileList = iniSettings ? iniSettings->recentFiles()
                                 : QStringList(settings::kRecentSlotCount, QString());
    ShowRecentPlayLists();
}

void TfrmMain::ReadSettings() {
    // Without a settings object every value is its default.
    const settings::SettingsFile* file = iniSettings.get();

    tbVolume->setPosition(file ? file->volume() : settings::kDefaultVolume);

    frmPreferences->doReadEQPitch = file ? file->readEqPitch() : settings::kDefaultReadEqPitch;
    frmPreferences->rgStartup->setItemIndex(frmPreferences->doReadEQPitch);

    frmPreferences->doReadSpectrum = file ? file->readSpectrum() : settings::kDefaultReadSpectrum;
    frmPreferences->rgSpectrum->setItemIndex(frmPreferences->doReadSpectrum);

    paintFrame->setVisible(frmPreferences->rgSpectrum->itemIndex() != 0);

    frmPreferences->doStretch = file ? file->stretch() : settings::kDefaultStretch;
    if (frmPreferences->doStretch == 1 && !audio::finerStretchAvailable()) {
        m_desktop.showNotice(this, QStringLiteral("This build has no Finer stretcher: the "
                                                  "Standard one plays instead."));
        frmPreferences->doStretch = 0;
    }
    frmPreferences->rgStretch->setItemIndex(frmPreferences->doStretch);

    currentPlayListFileName = file ? file->currentPlaylist() : QString();
    m_settingsRead = true;

    if (QFileInfo(currentPlayListFileName).isFile()) {
        // An unreadable playlist is reported; its path stays current and is saved back unchanged.
        ImportPlaylist(currentPlayListFileName);
        return;
    }
    currentPlayListFileName = appDataPath + QLatin1String(kDefaultPlaylistName);
    ShowCurrentPlaylistCaption(currentPlayListFileName);
}

void TfrmMain::SaveSettings() {
    // A failed write is reported and ends the saving there.
    if (!iniSettings || !iniSettings->setVolume(m_session->volume())) {
        ShowWriteFailure(m_desktop, nullptr, iniDataFile);
        return;
    }
    if (!iniSettings->setCurrentPlaylist(currentPlayListFileName))
        ShowWriteFailure(m_desktop, nullptr, iniDataFile);
}

audio::StretchEngine TfrmMain::playbackStretcher() const {
    return frmPreferences && frmPreferences->doStretch == 1 && audio::finerStretchAvailable()
               ? audio::StretchEngine::Finer
               : audio::StretchEngine::Standard;
}

void TfrmMain::applyStretchPreference() {
    m_session->setStretcher(playbackStretcher());
}

void TfrmMain::mnuPreferencesClick() {
    // Modal, without a nested event loop: the dialog's buttons end it.
    frmPreferences->show();
    frmPreferences->raise();
    frmPreferences->activateWindow();
}

} // namespace brivano::app
