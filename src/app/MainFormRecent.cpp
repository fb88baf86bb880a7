// The ten recent playlists: every change is written to "settings.ini" at once, and the slots and
// the "Recent Playlist" items are then read back from the file.
#include "app/AppErrors.h"
#include "app/MainForm.h"
#include "app/MessagePanel.h"
#include "playlist/RecentPlaylists.h"
#include "settings/SettingsFile.h"

#include <QAction>
#include <QFileInfo>

namespace brivano::app {

std::array<QAction*, 10> TfrmMain::recentItems() const {
    return {mnuPopupRecent1, mnuPopupRecent2, mnuPopupRecent3, mnuPopupRecent4, mnuPopupRecent5,
            mnuPopupRecent6, mnuPopupRecent7, mnuPopupRecent8, mnuPopupRecent9, mnuPopupRecent10};
}

void TfrmMain::ShowRecentPlayLists() {
    const auto items = recentItems();
    for (int slot = 0; slot < static_cast<int>(items.size()); ++slot) {
        const QString path = recentFileList.value(slot);
        QString caption = path;
        caption.replace(QLatin1Char('&'), QLatin1String("&&")); // no mnemonic: the path as it is
        items[slot]->setText(caption);
        items[slot]->setToolTip(path);
        items[slot]->setStatusTip(path);
        items[slot]->setVisible(!path.isEmpty());
    }
}

void TfrmMain::AddRecentPlayList(const QString& path) {
    playlist::RecentPlaylists recent(recentFileList);
    recent.AddRecentPlayList(path);
    recentFileList = recent.slotPaths();
    SaveRecentPlayLists();
    LoadRecentPlayLists();
}

void TfrmMain::SaveRecentPlayLists() {
    if (!iniSettings || !iniSettings->setRecentFiles(recentFileList))
        ShowWriteFailure(m_desktop, this, iniDataFile);
}

void TfrmMain::OpenRecentPlayList(int slot) {
    const QString path = recentFileList.value(slot);
    if (!QFileInfo(path).isFile()) {
        // The slot keeps its path; "Remove not existing Playlists" clears it.
        ShowMsgBox(msgbox, QStringLiteral("Playlist not found!"), 1500);
        return;
    }
    ImportPlaylist(path);
}

void TfrmMain::ClearRecentPlayLists() {
    playlist::RecentPlaylists recent(recentFileList);
    recent.ClearRecentPlayLists();
    recentFileList = recent.slotPaths();
    SaveRecentPlayLists();
    LoadRecentPlayLists();
}

void TfrmMain::RemoveInvalidPlayLists() {
    playlist::RecentPlaylists recent(recentFileList);
    recent.RemoveInvalidPlayLists();
    recentFileList = recent.slotPaths();
    SaveRecentPlayLists();
    LoadRecentPlayLists();
}

void TfrmMain::mnuPopupClearRecentClick() {
    ClearRecentPlayLists();
}

void TfrmMain::actClearRecentPlaylistExecute() {
    ClearRecentPlayLists();
}

void TfrmMain::actRemoveInvalidPlaylistExecute() {
    RemoveInvalidPlayLists();
}

} // namespace brivano::app
