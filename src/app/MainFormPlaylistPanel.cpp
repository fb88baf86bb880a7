// The playlist panel: the list's current entry and its focus look, loading and playing the entry
// the user picks, and the commands that add, remove, sort, clear and locate entries. After every
// addition, removal or sort the playlist file is written, so it always mirrors the panel.
#include "app/Desktop.h"
#include "app/LedDisplay.h"
#include "app/MainForm.h"
#include "app/MessagePanel.h"
#include "app/StatusBar.h"
#include "playlist/PlaylistModel.h"

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QListView>
#include <QListWidget>
#include <array>

namespace brivano::app {

namespace {

// The add-files dialog's filters: all audio files first, then one per type.
const QStringList kAudioFilters = {
    QStringLiteral("All Audio Files  (*.mp3 *.wav *.ogg *.flac *.aac *.mp4 *.m4a *.wma)"),
    QStringLiteral("mp3  audio (*.mp3)"),
    QStringLiteral("ogg   audio (*.ogg)"),
    QStringLiteral("flac   audio (*.flac)"),
    QStringLiteral("wav   audio (*.wav)"),
    QStringLiteral("aac    audio (*.aac)"),
    QStringLiteral("mp4  audio (*.mp4)"),
    QStringLiteral("m4a  audio (*.m4a)"),
    QStringLiteral("wma audio (*.wma)"),
};

const QString kFileNotFound = QStringLiteral("Audio file not found!");
constexpr int kFileNotFoundMs = 1500;

} // namespace

int TfrmMain::currentPlaylistEntry() const {
    return playlistEntries->entryOfRow(lbPlayList->currentIndex().row());
}

bool TfrmMain::hasPlaylistSelection() const {
    return lbPlayList->currentIndex().isValid();
}

void TfrmMain::setCurrentPlaylistEntry(int entry) {
    const int row = playlistEntries->currentRowFor(entry);
    if (row < 0) {
        lbPlayList->selectionModel()->clear();
        return;
    }
    const QModelIndex index = playlistEntries->index(row);
    lbPlayList->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    lbPlayList->scrollTo(index);
}

void TfrmMain::ShowPlaylistCount(int count) {
    sb->setPanelText(kPanelFiles, QStringLiteral("Nr. Audio Files: %1").arg(count));
}

bool TfrmMain::SavePlaylistAfterChange() {
    if (!currentPlayListFileName.isEmpty())
        return WritePlaylist(currentPlayListFileName);
    return SavePlaylistAs();
}

void TfrmMain::lbPlayListEnter() {
    // The playlist is the active list: whole files play, and the pointer displays fade to grey.
    m_session->setPresetLoop(false);
    ledPositionStart->setDigitColor(kLedGrey);
    ledPositionEnd->setDigitColor(kLedGrey);
    QPalette list = lbPlayList->palette();
    list.setColor(QPalette::Base, list.color(QPalette::ToolTipBase));
    lbPlayList->setPalette(list);
    QPalette presets = lbPresets->palette();
    presets.setColor(QPalette::Base, Qt::white);
    lbPresets->setPalette(presets);
}

QString TfrmMain::pickCurrentPlaylistFile() {
    const int entry = currentPlaylistEntry();
    if (entry < 0)
        return {};
    selectedAudioIndex = entry;
    const QString path = playlistEntries->entryAt(entry).path;
    if (!QFileInfo(path).isFile()) {
        ShowMsgBox(msgbox, kFileNotFound, kFileNotFoundMs);
        return {};
    }
    return path;
}

void TfrmMain::lbPlayListListClick() {
    const QString path = pickCurrentPlaylistFile();
    if (path.isEmpty())
        return;
    LoadAudio(path);
    m_session->setPresetLoop(false);
}

void TfrmMain::lbPlayListListDblClick() {
    const QString path = pickCurrentPlaylistFile();
    if (path.isEmpty())
        return;
    m_session->setPresetLoop(false);
    // A selection made while a large file was read replaced this load; it is not played.
    if (!LoadAudio(path))
        return;
    m_session->rewind();
}

void TfrmMain::actAddFileExecute() {
    FileDialogRequest request;
    request.title = QStringLiteral("Add Audio File...");
    request.nameFilters = kAudioFilters;
    request.selectedFilter = 0;
    request.defaultSuffix = QStringLiteral("mp3");
    const QStringList files = m_desktop.openFileNames(this, request);
    if (files.isEmpty())
        return;
    AddAudioFiles(files);
}

void TfrmMain::AddAudioFiles(const QStringList& files) {
    SetStopButton();
    playlistEntries->insertAtTop(files);
    // The first file chosen stands lowest of the new entries; it is loaded, not played.
    LoadAudio(files.constFirst());
    ShowPlaylistCount(playlistEntries->entryCount());
    if (!SavePlaylistAfterChange())
        return;
    setCurrentPlaylistEntry(0);
}

void TfrmMain::actRemoveFileExecute() {
    if (!hasPlaylistSelection()) {
        ShowMsgBox(msgbox, QStringLiteral("No Audio selected!"), 1000);
        return;
    }
    QList<int> doomed;
    for (const QModelIndex& index : lbPlayList->selectionModel()->selectedIndexes())
        doomed.append(playlistEntries->entryOfRow(index.row()));
    // The loaded file stays loaded, even when its entry goes.
    playlistEntries->removeEntries(doomed);
    setCurrentPlaylistEntry(playlistEntries->entryOfRow(0));
    if (!SavePlaylistAfterChange())
        return;
    ShowPlaylistCount(playlistEntries->entryCount());
}

void TfrmMain::actSortByNameExecute() {
    SortPlaylistByName();
}

void TfrmMain::SortPlaylistByName() {
    const int current = playlistEntries->sortByDisplayName(currentPlaylistEntry());
    setCurrentPlaylistEntry(current);
    SavePlaylistAfterChange();
}

void TfrmMain::actClearPlaylistExecute() {
    // The current playlist file keeps its entries: the next addition writes only the new ones.
    playlistEntries->clear();
    m_session->releaseStream();
    ShowPlaylistCount(0);
    ShowMsgBox(msgbox, QStringLiteral("No Audio selected"), 1500);
}

void TfrmMain::actLocateFileExecute() {
    const int entry = currentPlaylistEntry();
    if (entry >= 0)
        m_desktop.showInFileManager(playlistEntries->entryAt(entry).path);
}

void TfrmMain::PopupMenuPopup() {
    // The commands that change the entries or the current playlist are shared with the File menu
    // and the shortcuts; what is decided here holds for them too until the menu opens again.
    const std::array<QAction*, 6> commands = {actSortByName, actRemoveFile,   actClearPlaylist,
                                              actAddFile,    actOpenPlaylist, actSavePlaylistAs};
    const bool locked =
        playlistEntries->isFilterEnabled() || m_session->state() == audio::PlaybackState::Playing;
    for (QAction* command : commands)
        command->setEnabled(!locked);
}

} // namespace brivano::app
