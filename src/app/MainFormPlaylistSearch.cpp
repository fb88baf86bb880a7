// The playlist's search: the search field narrows the list to the entries whose name contains its
// text; Esc or "Reset" end the search and return to the entry that was current when it began.
#include "app/MainForm.h"
#include "playlist/PlaylistModel.h"

#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>

namespace brivano::app {

void TfrmMain::edtSearchAudioChange(const QString& text) {
    // The filter is applied afresh on every change, also for the same text; an empty text shows
    // every entry with the filter still on.
    const int current = currentPlaylistEntry();
    playlistEntries->applySearchText(text);
    setCurrentPlaylistEntry(current);
}

void TfrmMain::edtSearchAudioEnter() {
    selectedAudioIndex = currentPlaylistEntry();
}

void TfrmMain::edtSearchAudioKeyUp(int key) {
    if (key != Qt::Key_Escape)
        return;
    edtSearchAudio->clear();
    playlistEntries->setFilterEnabled(false);
    setCurrentPlaylistEntry(selectedAudioIndex);
    lbPlayList->setFocus();
}

void TfrmMain::btnClearFilterMouseUp() {
    if (!playlistEntries->isFilterEnabled())
        return;
    playlistEntries->setFilterEnabled(false);
    lbPlayList->selectionModel()->clearSelection();
    edtSearchAudio->clear(); // switches the filter on again with an empty text
    lbPlayList->setFocus();
    playlistEntries->setFilterEnabled(false);
    setCurrentPlaylistEntry(selectedAudioIndex);
}

void TfrmMain::actSearchFileExecute() {
    selectedAudioIndex = currentPlaylistEntry();
    edtSearchAudio->setFocus();
}

} // namespace brivano::app
