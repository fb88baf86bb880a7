// Playlist files and the current playlist: importing a playlist into the panel, writing the panel
// to a file, and the "Open Playlist...", "Save Playlist As..." and "Load Demo Playlist..."
// commands.
#include "app/AppTexts.h"
#include "app/Desktop.h"
#include "app/MainForm.h"
#include "app/MessagePanel.h"
#include "playlist/PlaylistFile.h"
#include "playlist/PlaylistModel.h"

#include <QAction>
#include <QFileInfo>
#include <QListView>
#include <QListWidget>

namespace brivano::app {

namespace {

// The menu-bar caption shows this much of a path after an import; a write shows it whole.
constexpr int kImportCaptionLength = 90;

// .m3u8 is the same format, always in UTF-8, which is what the program reads and writes anyway.
const QString kPlaylistFilter = QStringLiteral("Playlist File (*.m3u *.m3u8)");
const QString kPlaylistExtension = QStringLiteral("m3u");

FileDialogRequest PlaylistDialog(const QString& title) {
    FileDialogRequest request;
    request.title = title;
    request.nameFilters = {kPlaylistFilter};
    request.selectedFilter = 0;
    request.defaultSuffix = kPlaylistExtension;
    return request; // no proposed name: the name field starts empty
}

// The first `length` characters of a path, never ending inside a surrogate pair.
QString Shortened(const QString& path, int length) {
    if (path.size() <= length)
        return path;
    if (path.at(length - 1).isHighSurrogate())
        --length;
    return path.left(length);
}

} // namespace

void TfrmMain::ShowCurrentPlaylistCaption(const QString& path) {
    QString caption = QLatin1String(kCurrentPlaylistCaption) + path;
    caption.replace(QLatin1Char('&'), QLatin1String("&&"));
    mnuCurrentPlaylist->setText(caption);
}

QString TfrmMain::demoPlayListFile() const {
    return playlist::demoPlayListFile(appDataPath);
}

bool TfrmMain::ImportPlaylist(const QString& m3uFileName) {
    ShowMsgBox(msgbox, QStringLiteral("Loading Playlist..."), 0);

    QString error;
    const std::optional<QList<playlist::PlaylistLine>> paths =
        playlist::ReadPlaylistFile(m3uFileName, &error);
    if (!paths) {
        // Nothing changes: the panel, the current playlist, its caption and the recent list stay.
        HideMsgBox(msgbox);
        m_desktop.showError(this, QString(),
                            QStringLiteral("Cannot open file \"%1\". %2").arg(m3uFileName, error));
        return false;
    }

    // Also an empty playlist goes to the top of the recent list.
    AddRecentPlayList(m3uFileName);
    ShowCurrentPlaylistCaption(Shortened(m3uFileName, kImportCaptionLength));
    playlistEntries->replaceAllLines(*paths);
    ShowPlaylistCount(playlistEntries->rowsShown());
    currentPlayListFileName = m3uFileName;

    bool fileMissing = false;
    if (playlistEntries->rowsShown() > 0) {
        setCurrentPlaylistEntry(playlistEntries->entryOfRow(0));
        const QString audioFile = playlistEntries->entryAt(currentPlaylistEntry()).path;
        if (QFileInfo(audioFile).isFile()) {
            LoadAudio(audioFile);
        } else {
            ShowMsgBox(msgbox, QStringLiteral("Audio file not found!"), 1500);
            fileMissing = true;
        }
        if (lbPresets->count() > 0)
            lbPresets->setCurrentRow(0);
        lbPlayList->setFocus();
    }
    // A missing first file keeps its notice up for its own time.
    if (!fileMissing)
        HideMsgBox(msgbox);
    return true;
}

bool TfrmMain::WritePlaylist(const QString& fileName) {
    QString error;
    if (!playlist::WritePlaylistFile(fileName, playlistEntries->lines(), &error)) {
        m_desktop.showError(this, QString(),
                            QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, error));
        return false;
    }
    currentPlayListFileName = fileName;
    ShowCurrentPlaylistCaption(fileName);
    return true;
}

void TfrmMain::actOpenPlaylistExecute() {
    const QStringList chosen =
        m_desktop.openFileNames(this, PlaylistDialog(QStringLiteral("Open Playlist")));
    if (chosen.isEmpty())
        return;
    OpenPlaylistFile(chosen.constFirst());
}

void TfrmMain::OpenPlaylistFile(const QString& m3uFileName) {
    SetStopButton();
    ImportPlaylist(m3uFileName);
}

void TfrmMain::actSavePlaylistAsExecute() {
    SavePlaylistAs();
}

bool TfrmMain::SavePlaylistAs() {
    const QString chosen =
        m_desktop.saveFileName(this, PlaylistDialog(QStringLiteral("Save Playlist As...")));
    if (chosen.isEmpty())
        return true; // cancelled: nothing written, the current playlist stays
    if (!WritePlaylist(chosen))
        return false;
    AddRecentPlayList(chosen);
    return true;
}

void TfrmMain::actAddDemoPlaylistExecute() {
    // The demo playlist exists once files were added before any playlist was opened or saved.
    // Until then there is nothing to load, and the panel keeps what it shows.
    const QString demo = demoPlayListFile();
    if (!QFileInfo(demo).isFile()) {
        ShowMsgBox(msgbox, QStringLiteral("Playlist not found!"), 1500);
        return;
    }
    ImportPlaylist(demo);
}

} // namespace brivano::app
