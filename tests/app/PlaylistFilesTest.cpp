// Playlist files in the window: importing, writing, the open/save/demo commands, the current
// playlist's caption, and what a failed read or write leaves behind.
#include "app/Controls.h"
#include "app/MessagePanel.h"
#include "app/PlaylistTestSupport.h"
#include "app/StatusBar.h"
#include "playlist/PlaylistModel.h"
#include "settings/FileSizeLimit.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QMap>
#include <QTextEdit>
#include <QTimer>

using namespace brivano;
using namespace brivano::testing;
using app::TfrmMain;

namespace {

// Adds nothing to PlaylistWindowTest; it only gathers the playlist-file tests under their own
// name.
class PlaylistFilesTest : public PlaylistWindowTest {};

TEST_F(PlaylistFilesTest, ImportFillsThePanelAndLoadsTheFirstFileWithoutPlaying) {
    // Only the first file's path is kept, because it is the one the import should load.
    const QString first = tone("music/first.wav", 2);
    tone("music/second.wav", 3);
    // Relative lines name files next to the playlist; "#" lines are no entries, an "#EXTINF"
    // title is its entry's tooltip.
    const QString m3u = writeM3u("list.m3u", {"music/first.wav", "", "#EXTINF:123,Artist - Title",
                                              "  ", files() + "/music/second.wav"});
    TfrmMain& w = showWithPlaylist(m3u);
    auto* const lbPlayList = FindControl<QListView>(w, "lbPlayList");

    // Rows show each file's name without its folder or its extension.
    EXPECT_EQ(rows(), QStringList({"first", "second"}));
    // Row 1 gets the title: the #EXTINF line applies to the next file, even with a blank line in
    // between.
    EXPECT_EQ(lbPlayList->model()->index(1, 0).data(Qt::ToolTipRole), "Artist - Title");
    EXPECT_EQ(FindControl<app::StatusBar>(w, "sb")->panelText(app::kPanelFiles),
              "Nr. Audio Files: 2");
    EXPECT_EQ(w.currentPlaylistFile(), m3u);
    EXPECT_EQ(FindControl<QAction>(w, "mnuCurrentPlaylist")->text(), "Current Playlist: " + m3u);
    EXPECT_EQ(RecentPlaylistsShown(w).value(0), m3u);
    // The first entry is loaded (2 seconds long) and selected, but the import does not start
    // playback.
    EXPECT_EQ(currentPath(), first);
    EXPECT_EQ(selectedRows(), QList<int>{0});
    EXPECT_EQ(loadedSeconds(), 2);
    EXPECT_EQ(m_engine.state(w.session().stream()), audio::PlaybackState::Stopped);
    // After the import the keyboard focus is on the playlist view.
    EXPECT_EQ(QApplication::focusWidget(), lbPlayList);
    EXPECT_FALSE(FindControl<QTextEdit>(w, "msgbox")->isVisible())
        << "\"Loading Playlist...\" is withdrawn";
    EXPECT_TRUE(m_desktop.boxes().isEmpty());
}

TEST_F(PlaylistFilesTest, AnExtendedPlaylistKeepsItsHashLinesWhenThePanelWritesItBack) {
    const QString a = tone("a.wav", 1);
    const QString b = tone("b.wav", 2);
    // .m3u8 is opened and written like .m3u.
    const QString m3u = writeM3u("set.m3u8", {"#EXTM3U", "#EXTINF:1,Tone A", a, "# keep me", b});
    TfrmMain& w = showWithPlaylist(m3u);
    EXPECT_EQ(rows(), QStringList({"a", "b"}));
    EXPECT_EQ(loadedSeconds(), 1);

    const QString c = tone("c.wav", 3);
    // Adding a file writes the current playlist back: the new path goes right after #EXTM3U, ahead
    // of the first entry, and each hash line stays in front of the entry it preceded.
    w.AddAudioFiles({c});
    EXPECT_EQ(readFile(m3u), m3uBytes({"#EXTM3U", c, "#EXTINF:1,Tone A", a, "# keep me", b}));
    EXPECT_EQ(FindControl<app::StatusBar>(w, "sb")->panelText(app::kPanelFiles),
              "Nr. Audio Files: 3");
}

TEST_F(PlaylistFilesTest, AnAmpersandInThePathIsShownAsItIs) {
    // A menu caption would take "&" as the mark of a mnemonic and hide it.
    const QString m3u = writeM3u("Rock & Roll.m3u", {tone("a.wav", 1)});
    TfrmMain& w = showWithPlaylist(m3u);
    auto* const mnuCurrentPlaylist = FindControl<QAction>(w, "mnuCurrentPlaylist");
    QString shown = m3u;
    // A doubled ampersand is how an action's caption shows one literal "&".
    shown.replace("&", "&&");
    EXPECT_EQ(mnuCurrentPlaylist->text(), "Current Playlist: " + shown);
    // A write keeps the same escaped caption as the import, while currentPlaylistFile keeps the
    // plain path.
    ASSERT_TRUE(w.WritePlaylist(m3u));
    EXPECT_EQ(mnuCurrentPlaylist->text(), "Current Playlist: " + shown);
    EXPECT_EQ(w.currentPlaylistFile(), m3u);
}

TEST_F(PlaylistFilesTest, AMissingFirstFileIsReportedAndThePlayingFileGoesOn) {
    TfrmMain& w = showWithPlaylist(writeM3u("one.m3u", {tone("playing.wav", 4)}));
    auto* const msgbox = FindControl<QTextEdit>(w, "msgbox");
    // Starts playback of the first playlist's file before another playlist is imported.
    w.SetPlayButton(true, true);
    const audio::StreamHandle playing = w.session().stream();

    const QString m3u = writeM3u("gone.m3u", {files() + "/missing.wav", tone("there.wav", 2)});
    // The import succeeds although its first file is missing: both rows appear and the playlist
    // becomes current, but the playing stream is kept.
    ASSERT_TRUE(w.ImportPlaylist(m3u));
    EXPECT_EQ(rows(), QStringList({"missing", "there"}));
    EXPECT_EQ(w.currentPlaylistFile(), m3u);
    EXPECT_EQ(w.session().stream(), playing);
    EXPECT_EQ(m_engine.state(playing), audio::PlaybackState::Playing);
    EXPECT_TRUE(msgbox->isVisible());
    EXPECT_EQ(msgbox->toPlainText(), "Audio file not found!");
    ASSERT_NE(app::PendingMsgBoxTimer(), nullptr);
    // The "not found" notice has a pending hide timer with an interval of 1500 ms.
    EXPECT_EQ(app::PendingMsgBoxTimer()->interval(), 1500);
}

TEST_F(PlaylistFilesTest, AnEmptyPlaylistStillBecomesCurrentAndTopOfTheRecentList) {
    TfrmMain& w = showWithPlaylist(writeM3u("full.m3u", {tone("a.wav", 1)}));
    // The file holds only empty and whitespace lines, so it yields no entries.
    const QString m3u = writeM3u("blank.m3u", {"", " \t", ""});
    ASSERT_TRUE(w.ImportPlaylist(m3u));
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_EQ(FindControl<app::StatusBar>(w, "sb")->panelText(app::kPanelFiles),
              "Nr. Audio Files: 0");
    // With no rows there is nothing to select.
    EXPECT_FALSE(w.hasPlaylistSelection());
    EXPECT_EQ(w.currentPlaylistFile(), m3u);
    // The empty playlist goes to the top of the recent list, and the previous playlist moves to
    // second place.
    EXPECT_EQ(RecentPlaylistsShown(w).mid(0, 2), QStringList({m3u, files() + "/full.m3u"}));
    EXPECT_FALSE(FindControl<QTextEdit>(w, "msgbox")->isVisible());
}

TEST_F(PlaylistFilesTest, AnUnreadablePlaylistChangesNothing) {
    const QString good = writeM3u("good.m3u", {tone("a.wav", 1), tone("b.wav", 2)});
    TfrmMain& w = showWithPlaylist(good);
    // A directory named like a playlist makes the open fail even though the path exists.
    ASSERT_TRUE(QDir(files()).mkdir("folder.m3u"));
    const QStringList recentBefore = RecentPlaylistsShown(w);
    // The settings bytes are kept so the test can show that a failed open writes nothing to them.
    const QByteArray settingsBefore = readDataFile("settings.ini");
    const audio::StreamHandle loaded = w.session().stream();

    const struct {
        const char* what;
        QString path;
        bool throughDialog;
    } cases[] = {
        {"missing file", files() + "/nothing.m3u", false},
        {"a folder", files() + "/folder.m3u", false},
        {"name typed into the open dialog", files() + "/typed.m3u", true},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so the single box counted below comes from this case alone.
        m_desktop.clear();
        if (c.throughDialog) {
            // The open dialog will answer with this path, which names no file.
            m_desktop.answerOpenFiles({c.path});
            w.actOpenPlaylistExecute();
        } else {
            // Only the direct call returns a result; the dialog route is checked through its box
            // and the unchanged state.
            EXPECT_FALSE(w.ImportPlaylist(c.path)) << c.what;
        }
        ASSERT_EQ(m_desktop.boxes().size(), 1) << c.what;
        const RecordedBox& box = m_desktop.boxes().constFirst();
        EXPECT_EQ(box.kind, RecordedBox::Kind::Error) << c.what;
        EXPECT_TRUE(box.text.contains(c.path)) << box.text.toStdString();
        // A text ending in ". " would mean the system's reason after the sentence was empty.
        EXPECT_FALSE(box.text.endsWith(". "))
            << "carries the system's message: " << box.text.toStdString();
        EXPECT_EQ(rows(), QStringList({"a", "b"})) << c.what;
        EXPECT_EQ(w.currentPlaylistFile(), good) << c.what;
        EXPECT_EQ(FindControl<QAction>(w, "mnuCurrentPlaylist")->text(),
                  "Current Playlist: " + good)
            << c.what;
        EXPECT_EQ(RecentPlaylistsShown(w), recentBefore) << c.what;
        EXPECT_EQ(readDataFile("settings.ini"), settingsBefore) << c.what;
        EXPECT_EQ(w.session().stream(), loaded) << c.what;
        EXPECT_FALSE(FindControl<QTextEdit>(w, "msgbox")->isVisible()) << c.what;
    }
}

TEST_F(PlaylistFilesTest, TheCaptionShowsNinetyCharactersAfterAnImportAndTheWholePathAfterAWrite) {
    // One hundred x's make the path longer than 90 characters, however short the temporary
    // folder's own path is.
    const QString folder = files() + "/" + QString(100, 'x');
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString m3u = folder + "/long.m3u";
    QFile::copy(writeM3u("short.m3u", {tone("a.wav", 1)}), m3u);
    ASSERT_GT(m3u.size(), 90);

    TfrmMain& w = showWithPlaylist(m3u);
    auto* const mnuCurrentPlaylist = FindControl<QAction>(w, "mnuCurrentPlaylist");
    // After an import the caption shows only the path's first 90 characters.
    EXPECT_EQ(mnuCurrentPlaylist->text(), "Current Playlist: " + m3u.left(90));
    EXPECT_EQ(w.currentPlaylistFile(), m3u) << "the path itself is kept whole";

    const QString saved = folder + "/saved.m3u";
    m_desktop.answerSaveFile(saved);
    w.actSavePlaylistAsExecute();
    // The saved path is also longer than 90 characters, yet after the write it is shown whole.
    EXPECT_EQ(mnuCurrentPlaylist->text(), "Current Playlist: " + saved);
}

TEST_F(PlaylistFilesTest, SaveAsWritesEveryEntryAndMakesTheFileCurrentAndRecent) {
    const QString a = tone("a.wav", 1);
    const QString b = tone("b.wav", 2);
    const QString red = tone("Red.wav", 1);
    TfrmMain& w = showWithPlaylist(writeM3u("old.m3u", {a, b, red}));
    // The filter "re" leaves only Red visible in the panel.
    QTest::keyClicks(FindControl<QLineEdit>(w, "edtSearchAudio"),
                     "re"); // hidden entries are written too
    ASSERT_EQ(rows(), QStringList{"Red"});

    m_desktop.clear();
    const QString saved = files() + "/new.m3u";
    m_desktop.answerSaveFile(saved);
    w.actSavePlaylistAsExecute();

    ASSERT_EQ(m_desktop.fileDialogs().size(), 1);
    const app::FileDialogRequest& dialog = m_desktop.fileDialogs().constFirst();
    EXPECT_EQ(dialog.title, "Save Playlist As...");
    EXPECT_EQ(dialog.nameFilters, QStringList{"Playlist File (*.m3u *.m3u8)"});
    EXPECT_EQ(dialog.selectedFilter, 0);
    EXPECT_EQ(dialog.defaultSuffix, "m3u");
    EXPECT_TRUE(dialog.fileName.isEmpty());
    // All three entries are written in panel order, although two of them are hidden by the filter.
    EXPECT_EQ(readFile(saved), m3uBytes({a, b, red}));
    EXPECT_EQ(w.currentPlaylistFile(), saved);
    EXPECT_EQ(RecentPlaylistsShown(w).mid(0, 2), QStringList({saved, files() + "/old.m3u"}));
    // The new order of the recent list is both shown in the menu and stored in the settings.
    EXPECT_EQ(storedRecentKeys().mid(0, 2), QStringList({saved, files() + "/old.m3u"}));

    // Cancelled: nothing is written and the current playlist stays.
    m_desktop.clear();
    // No answer is queued after the clear, so the dialog counts as cancelled; its request is still
    // recorded.
    w.actSavePlaylistAsExecute();
    EXPECT_EQ(m_desktop.fileDialogs().size(), 1);
    EXPECT_EQ(w.currentPlaylistFile(), saved);
    EXPECT_EQ(RecentPlaylistsShown(w).value(0), saved);
    EXPECT_TRUE(m_desktop.boxes().isEmpty());
}

TEST_F(PlaylistFilesTest, ThePanelWritesBackEveryLineAsItWasRead) {
    // Lines that name files from the playlist's folder, and one with a blank before an absolute
    // path, which names no file and must not grow the folder in front of it.
    const QMap<QString, QString> lineOf = {{files() + "/b.wav", "b.wav"},
                                           {" /music/c.wav", " /music/c.wav"},
                                           {files() + "/sub/a.wav", "sub/a.wav"}};
    tone("b.wav", 1);
    tone("sub/a.wav", 2);
    // b.wav comes first, so the first load is the 1-second tone.
    const QString m3u = writeM3u("list.m3u", {"b.wav", " /music/c.wav", "sub/a.wav"});
    TfrmMain& w = showWithPlaylist(m3u);
    auto* const playlistEntries = FindControl<playlist::PlaylistModel>(w, "playlistEntries");
    EXPECT_EQ(loadedSeconds(), 1) << "the first line names b.wav beside the playlist";
    ASSERT_EQ(playlistEntries->paths().size(), 3);

    w.SortPlaylistByName(); // the panel writes the current playlist back
    QStringList expected;
    for (const QString& path : playlistEntries->paths())
        expected.append(lineOf.value(path, "<unexpected path " + path + ">"));
    EXPECT_EQ(readFile(m3u), m3uBytes(expected));
}

TEST_F(PlaylistFilesTest, AnInterruptedWriteLeavesTheOldFileWholeAndTheCurrentPlaylistAsItWas) {
    // The 120-character names make each line far longer than the 64-byte limit set below.
    const QString longName = QString(120, 'n');
    const QStringList entries = {tone("music/b" + longName + ".wav", 1),
                                 tone("music/a" + longName + ".wav", 2)};
    const QString m3u = writeM3u("list.m3u", entries);
    TfrmMain& w = showWithPlaylist(m3u);
    const QByteArray before = readFile(m3u);
    const QStringList recentBefore = RecentPlaylistsShown(w);
    m_desktop.clear();

    {
        // Inside this scope file writes are capped at 64 bytes, so both writes below fail with
        // EFBIG.
        FileSizeLimit limit(64); // far below the playlist's size
        ASSERT_TRUE(limit.active());
        w.SortPlaylistByName(); // the panel's write to the current playlist
        m_desktop.answerSaveFile(files() + "/other.m3u");
        w.actSavePlaylistAsExecute();
    }

    // Two boxes: one for the failed rewrite of the current playlist and one for the failed Save
    // As.
    ASSERT_EQ(m_desktop.boxes().size(), 2);
    for (const RecordedBox& box : m_desktop.boxes()) {
        EXPECT_EQ(box.kind, RecordedBox::Kind::Error);
        EXPECT_TRUE(box.text.contains(QString::fromLocal8Bit(std::strerror(EFBIG))))
            << box.text.toStdString();
    }
    // The old bytes are still there, so the failed write never cut the target file short.
    EXPECT_EQ(readFile(m3u), before);
    EXPECT_FALSE(QFile::exists(files() + "/other.m3u"));
    EXPECT_EQ(QDir(files()).entryList(QDir::Files | QDir::Hidden), QStringList{"list.m3u"})
        << "no temporary file is left behind";
    EXPECT_EQ(w.currentPlaylistFile(), m3u);
    EXPECT_EQ(FindControl<QAction>(w, "mnuCurrentPlaylist")->text(), "Current Playlist: " + m3u);
    EXPECT_EQ(RecentPlaylistsShown(w), recentBefore);
    // The panel keeps its sorted order, with the "a" name before the "b" name.
    EXPECT_EQ(FindControl<playlist::PlaylistModel>(w, "playlistEntries")->paths(),
              QStringList({entries[1], entries[0]}))
        << "the panel keeps its change";
}

TEST_F(PlaylistFilesTest, OpenPlaylistStopsTheStreamFirstAndLoadDemoDoesNot) {
    TfrmMain& w = showWithPlaylist(writeM3u("start.m3u", {tone("start.wav", 3)}));
    const QString m3u = writeM3u("chosen.m3u", {files() + "/missing.wav"});

    w.SetPlayButton(true, true);
    // Two files are chosen, but only the first one is opened.
    m_desktop.answerOpenFiles({m3u, files() + "/start.m3u"});
    w.actOpenPlaylistExecute();
    ASSERT_EQ(m_desktop.fileDialogs().size(), 1);
    const app::FileDialogRequest& dialog = m_desktop.fileDialogs().constFirst();
    EXPECT_EQ(dialog.title, "Open Playlist");
    EXPECT_EQ(dialog.nameFilters, QStringList{"Playlist File (*.m3u *.m3u8)"});
    EXPECT_EQ(dialog.defaultSuffix, "m3u");
    EXPECT_TRUE(dialog.fileName.isEmpty());
    EXPECT_EQ(w.currentPlaylistFile(), m3u) << "the first of several files";
    // Opening a playlist stops playback, even though the chosen playlist's only file is missing.
    EXPECT_EQ(m_engine.state(w.session().stream()), audio::PlaybackState::Stopped);

    // Cancelled: nothing happens, playback goes on.
    w.SetPlayButton(true, true);
    // No answer is queued, so the open is cancelled and the window keeps playing.
    w.actOpenPlaylistExecute();
    EXPECT_EQ(m_engine.state(w.session().stream()), audio::PlaybackState::Playing);
    EXPECT_EQ(w.currentPlaylistFile(), m3u);

    // The concatenation relies on dataFolder() ending with a separator.
    QFile::copy(m3u, dataFolder() + "demoPlayList.m3u");
    w.actAddDemoPlaylistExecute();
    EXPECT_EQ(w.currentPlaylistFile(), dataFolder() + "demoPlayList.m3u");
    EXPECT_EQ(RecentPlaylistsShown(w).value(0), dataFolder() + "demoPlayList.m3u");
    // Loading the demo playlist leaves playback running.
    EXPECT_EQ(m_engine.state(w.session().stream()), audio::PlaybackState::Playing);
}

TEST_F(PlaylistFilesTest, LoadDemoPlaylistWithoutTheFileSaysSoAndKeepsThePanel) {
    TfrmMain& w = showWithPlaylist(writeM3u("mine.m3u", {tone("mine.wav", 1)}));
    ASSERT_FALSE(QFile::exists(dataFolder() + "demoPlayList.m3u"));
    m_desktop.clear();
    // With no demo file the user gets the notice in the message panel, not an error box, and the
    // panel keeps its rows.
    w.actAddDemoPlaylistExecute();
    EXPECT_EQ(FindControl<QTextEdit>(w, "msgbox")->toPlainText(), "Playlist not found!");
    ASSERT_NE(app::PendingMsgBoxTimer(), nullptr);
    EXPECT_EQ(app::PendingMsgBoxTimer()->interval(), 1500);
    EXPECT_EQ(rows(), QStringList{"mine"});
    EXPECT_EQ(w.currentPlaylistFile(), files() + "/mine.m3u");
    EXPECT_FALSE(QFile::exists(dataFolder() + "demoPlayList.m3u")) << "nothing is made";
    EXPECT_TRUE(m_desktop.boxes().isEmpty());
}

TEST_F(PlaylistFilesTest, TheRememberedPlaylistIsImportedAtStart) {
    const QString first = tone("first.wav", 2);
    const QString m3u = writeM3u("remembered.m3u", {first});
    // The settings name the playlist before the window is created, so showing the window imports
    // it.
    writeDataFile("settings.ini", "[SETTINGS]\ncurrentplaylist=" + m3u.toUtf8() + "\n");
    // A plain showWindow with no explicit import: the playlist comes from the settings alone.
    TfrmMain& w = showWindow();
    EXPECT_EQ(rows(), QStringList{"first"});
    EXPECT_EQ(w.currentPlaylistFile(), m3u);
    EXPECT_EQ(FindControl<QAction>(w, "mnuCurrentPlaylist")->text(), "Current Playlist: " + m3u);
    EXPECT_EQ(storedRecentKeys().value(0), m3u);
    EXPECT_EQ(loadedSeconds(), 2);
}

} // namespace
