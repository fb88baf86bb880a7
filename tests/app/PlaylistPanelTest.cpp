// The playlist panel in the window: picking, loading and playing entries, the commands that change
// the entries (each one written to the current playlist), the search filter, and the rule that
// enables the playlist commands when the context menu opens.
#include "app/Controls.h"
#include "app/LedDisplay.h"
#include "app/MessagePanel.h"
#include "app/PlaylistTestSupport.h"
#include "app/StatusBar.h"
#include "playlist/PlaylistModel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

using namespace brivano;
using namespace brivano::testing;
using app::TfrmMain;

namespace {

// All helpers used below (tone, rows, clickRow and the others) come from PlaylistWindowTest.
class PlaylistPanelTest : public PlaylistWindowTest {};

TEST_F(PlaylistPanelTest, AddedFilesGoOnTopInReverseOrderAndTheFirstChosenIsLoaded) {
    const QString x = tone("x.wav", 4);
    const QString y = tone("y.wav", 4);
    const QString m3u = writeM3u("list.m3u", {x, y});
    TfrmMain& w = showWithPlaylist(m3u);
    const QString a = tone("new/a.wav", 1);
    const QString b = tone("new/b.wav", 2);
    const QString c = tone("new/Take.MP3", 3); // not a playable name; shown without extension
    // The play button is set before adding, yet the stream must be Stopped afterwards, so adding
    // only loads.
    w.SetPlayButton(true, true);

    // The fake desktop answers the next open-files dialog with these three paths, in this order.
    m_desktop.answerOpenFiles({a, b, c});
    w.actAddFileExecute();

    ASSERT_EQ(m_desktop.fileDialogs().size(), 1);
    const app::FileDialogRequest& dialog = m_desktop.fileDialogs().constFirst();
    EXPECT_EQ(dialog.title, "Add Audio File...");
    EXPECT_EQ(dialog.nameFilters,
              QStringList({"All Audio Files  (*.mp3 *.wav *.ogg *.flac *.aac *.mp4 *.m4a *.wma)",
                           "mp3  audio (*.mp3)", "ogg   audio (*.ogg)", "flac   audio (*.flac)",
                           "wav   audio (*.wav)", "aac    audio (*.aac)", "mp4  audio (*.mp4)",
                           "m4a  audio (*.m4a)", "wma audio (*.wma)"}));
    EXPECT_EQ(dialog.selectedFilter, 0);
    EXPECT_EQ(dialog.defaultSuffix, "mp3");
    EXPECT_TRUE(dialog.fileName.isEmpty());

    // Each chosen file is put at the top in turn, a, then b, then c, so c leads and a sits just
    // above the old x and y.
    EXPECT_EQ(rows(), QStringList({"Take", "b", "a", "x", "y"}));
    // The tone lengths tell which file is loaded: a is the only 1-second tone.
    EXPECT_EQ(loadedSeconds(), 1) << "a, the first chosen, is loaded";
    EXPECT_EQ(m_engine.state(w.session().stream()), audio::PlaybackState::Stopped) << "not played";
    // The caret is on row 0 (c), while a is the loaded file, so current row and loaded stream
    // differ here.
    EXPECT_EQ(currentPath(), c);
    EXPECT_EQ(selectedRows(), QList<int>{0});
    EXPECT_EQ(FindControl<app::StatusBar>(w, "sb")->panelText(app::kPanelFiles),
              "Nr. Audio Files: 5");
    // The playlist file is rewritten at once, in the list's new order.
    EXPECT_EQ(readFile(m3u), m3uBytes({c, b, a, x, y}));

    // The same file again is a second entry.
    m_desktop.answerOpenFiles({x});
    // Adding x again puts it on top and keeps the old x at row 4; the file then lists x twice.
    w.actAddFileExecute();
    EXPECT_EQ(rows(), QStringList({"x", "Take", "b", "a", "x", "y"}));
    EXPECT_EQ(readFile(m3u), m3uBytes({x, c, b, a, x, y}));
}

TEST_F(PlaylistPanelTest, ClickingOrMovingWithTheKeysLoadsAndADoubleClickPlaysFromTheStart) {
    const QString m3u =
        writeM3u("list.m3u", {tone("one.wav", 1), tone("two.wav", 2), tone("three.wav", 3)});
    TfrmMain& w = showWithPlaylist(m3u);
    auto* const lbPlayList = FindControl<QListView>(w, "lbPlayList");
    auto* const btnPlay = FindControl<QPushButton>(w, "btnPlay");
    // Importing loads the first entry (1 second) without any click.
    ASSERT_EQ(loadedSeconds(), 1);

    // Each key move changes the current row and loads its entry; the lengths 1, 2, 3 name the
    // rows.
    QTest::keyClick(lbPlayList, Qt::Key_Down);
    EXPECT_EQ(loadedSeconds(), 2);
    QTest::keyClick(lbPlayList, Qt::Key_Down);
    EXPECT_EQ(loadedSeconds(), 3);
    // The search return entry follows the current entry, here 2 after two Downs.
    EXPECT_EQ(w.searchReturnEntry(), 2);
    // Starting on row 2: Home goes to row 0, End to row 2, Up to row 1, PageUp to row 0 and
    // PageDown to row 2 of this three-row list.
    const std::pair<Qt::Key, int> moves[] = {{Qt::Key_Home, 1},
                                             {Qt::Key_End, 3},
                                             {Qt::Key_Up, 2},
                                             {Qt::Key_PageUp, 1},
                                             {Qt::Key_PageDown, 3}};
    for (const auto& [key, seconds] : moves) {
        QTest::keyClick(lbPlayList, key);
        EXPECT_EQ(loadedSeconds(), seconds) << "key " << key;
    }
    // Stopped, so the click below starts from a stopped player.
    m_engine.stop(w.session().stream());

    // With the preset loop on, a single click must also switch it off, as the unchecked box shows.
    w.session().setPresetLoop(true);
    clickRow(1);
    EXPECT_EQ(loadedSeconds(), 2);
    EXPECT_FALSE(FindControl<QCheckBox>(w, "chkPresetEnable")->isChecked());
    EXPECT_EQ(m_engine.state(w.session().stream()), audio::PlaybackState::Stopped);

    // A double click loads row 0 and starts it at frame 0, and the play button and status bar
    // switch to their Stop texts.
    doubleClickRow(0);
    EXPECT_EQ(loadedSeconds(), 1);
    EXPECT_EQ(w.searchReturnEntry(), 0);
    EXPECT_EQ(m_engine.state(w.session().stream()), audio::PlaybackState::Playing);
    EXPECT_EQ(m_engine.positionFrames(w.session().stream()), 0);
    EXPECT_TRUE(btnPlay->isChecked());
    EXPECT_EQ(btnPlay->text(), " Stop");
    EXPECT_EQ(FindControl<app::StatusBar>(w, "sb")->panelText(app::kPanelTransport),
              "<spacebar> Stop Audio");
}

TEST_F(PlaylistPanelTest, TheTransportKeysNeitherMoveTheCaretNorChangeTheSelection) {
    // " blank" would be reached by the type-ahead of a blank.
    TfrmMain& w = showWithPlaylist(
        writeM3u("list.m3u", {tone("one.wav", 1), tone("two.wav", 2), tone(" blank.wav", 3)}));
    // Rows 0 and 1 become selected with row 1 (two.wav, 2 seconds) current.
    clickRow(0);
    clickRow(1, Qt::ControlModifier);
    // Each key is pressed, checked, then released, so the list's handling of the press is checked
    // apart from the window's.
    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {{Qt::Key_Left, Qt::NoModifier},
                                                              {Qt::Key_Right, Qt::NoModifier},
                                                              {Qt::Key_Space, Qt::NoModifier},
                                                              {Qt::Key_Space, Qt::ControlModifier}};
    for (const auto& [key, modifiers] : keys) {
        QTest::keyPress(FindControl<QListView>(w, "lbPlayList"), key, modifiers);
        EXPECT_EQ(currentPath(), files() + "/two.wav") << "key " << key << " " << modifiers;
        EXPECT_EQ(selectedRows(), QList<int>({0, 1})) << "key " << key << " " << modifiers;
        EXPECT_EQ(loadedSeconds(), 2) << "key " << key << " " << modifiers;
        QTest::keyRelease(FindControl<QListView>(w, "lbPlayList"), key,
                          modifiers); // the window's transport acts here
        // Stops whatever the release started, so each key begins from a stopped player.
        m_engine.stop(w.session().stream());
    }
}

TEST_F(PlaylistPanelTest, AnEntryWhoseFileIsGoneIsReportedAndTheLoadedFileStays) {
    const QString gone = tone("gone.wav", 2);
    TfrmMain& w = showWithPlaylist(writeM3u("list.m3u", {tone("here.wav", 3), gone}));
    auto* const msgbox = FindControl<QTextEdit>(w, "msgbox");
    // Deleted after the import, so the entry stays in the list while its file is missing.
    QFile::remove(gone);
    // The handle of here.wav's stream, to show that no new stream replaces it.
    const audio::StreamHandle loaded = w.session().stream();

    clickRow(1);
    EXPECT_EQ(msgbox->toPlainText(), "Audio file not found!");
    EXPECT_TRUE(msgbox->isVisible());
    EXPECT_EQ(w.session().stream(), loaded);
    // The return entry still moves to the clicked entry, even though nothing was loaded.
    EXPECT_EQ(w.searchReturnEntry(), 1);

    // A double click on the missing file neither loads it nor plays the stream already loaded.
    doubleClickRow(1);
    EXPECT_EQ(w.session().stream(), loaded);
    EXPECT_NE(m_engine.state(loaded), audio::PlaybackState::Playing);
}

TEST_F(PlaylistPanelTest, TheFilterShowsMatchingRowsAndRowsStandForTheirEntries) {
    // Red comes first, so that rows and entries are numbered differently under the filter.
    const QString m3u = writeM3u(
        "list.m3u", {tone("Red.wav", 3), tone("Blue Moon.wav", 1), tone("bluegrass.wav", 2)});
    TfrmMain& w = showWithPlaylist(m3u);
    auto* const edtSearchAudio = FindControl<QLineEdit>(w, "edtSearchAudio");

    // Matching ignores case: "Blue Moon" and "bluegrass" match "blue", "Red" does not.
    QTest::keyClicks(edtSearchAudio, "blue");
    EXPECT_EQ(rows(), QStringList({"Blue Moon", "bluegrass"}));
    // Row 1 under the filter stands for entry 2, bluegrass, the 2-second tone.
    clickRow(1);
    EXPECT_EQ(loadedSeconds(), 2);
    EXPECT_EQ(currentPath(), files() + "/bluegrass.wav");
    EXPECT_EQ(w.searchReturnEntry(), 2) << "the entry, not the row";
    // Up goes to row 0, which is entry 1, Blue Moon.
    QTest::keyClick(FindControl<QListView>(w, "lbPlayList"), Qt::Key_Up);
    EXPECT_EQ(loadedSeconds(), 1);
    EXPECT_EQ(w.searchReturnEntry(), 1);

    // "bluex" matches nothing, so the list has no rows and no current row.
    QTest::keyClicks(edtSearchAudio, "x");
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_FALSE(w.hasPlaylistSelection()) << "no row, no current row";
    // Without a current row Locate File shows nothing.
    w.actLocateFileExecute();
    EXPECT_TRUE(m_desktop.shownInFileManager().isEmpty());

    // setText replaces the whole text; "RED" matches only Red, whose row becomes current.
    edtSearchAudio->setText("RED");
    EXPECT_EQ(rows(), QStringList{"Red"});
    EXPECT_EQ(currentPath(), files() + "/Red.wav");
    w.actLocateFileExecute();
    EXPECT_EQ(m_desktop.shownInFileManager(), QStringList{files() + "/Red.wav"});
}

TEST_F(PlaylistPanelTest, EscAndResetEndTheSearchAtTheEntryThatWasCurrentWhenItBegan) {
    const QString m3u = writeM3u(
        "list.m3u", {tone("Blue Moon.wav", 1), tone("bluegrass.wav", 2), tone("Red.wav", 3)});
    TfrmMain& w = showWithPlaylist(m3u);
    auto* const edtSearchAudio = FindControl<QLineEdit>(w, "edtSearchAudio");
    auto* const btnClearFilter = FindControl<QPushButton>(w, "btnClearFilter");
    // Red (entry 2) is current before each search begins.
    clickRow(2);

    // Runs the same search twice, ending it once by Esc and once by the Reset button.
    for (const char* way : {"Esc", "Reset"}) {
        QTest::mouseClick(edtSearchAudio, Qt::LeftButton); // entering remembers Red
        ASSERT_EQ(QApplication::focusWidget(), edtSearchAudio);
        EXPECT_EQ(w.searchReturnEntry(), 2) << way;
        QTest::keyClicks(edtSearchAudio, "blue");
        ASSERT_EQ(rows(), QStringList({"Blue Moon", "bluegrass"})) << way;

        if (QString(way) == "Esc")
            QTest::keyClick(edtSearchAudio, Qt::Key_Escape);
        else
            QTest::mouseClick(btnClearFilter, Qt::RightButton); // any button will do

        // Either way empties the text, turns the filter off, shows all rows, and puts caret,
        // selection and focus back on Red in the list, which stays loaded.
        EXPECT_TRUE(edtSearchAudio->text().isEmpty()) << way;
        EXPECT_FALSE(FindControl<playlist::PlaylistModel>(w, "playlistEntries")->isFilterEnabled())
            << way;
        EXPECT_EQ(rows(), QStringList({"Blue Moon", "bluegrass", "Red"})) << way;
        EXPECT_EQ(currentPath(), files() + "/Red.wav") << way;
        EXPECT_EQ(selectedRows(), QList<int>{2}) << way;
        EXPECT_EQ(QApplication::focusWidget(), FindControl<QListView>(w, "lbPlayList")) << way;
        EXPECT_EQ(loadedSeconds(), 3) << way;
    }

    // Without a filter "Reset" does nothing.
    clickRow(0);
    // Rows 0 and 1 become selected with bluegrass current.
    clickRow(1, Qt::ControlModifier);
    // With no filter on, the button leaves caret and selection as they are.
    QTest::mouseClick(btnClearFilter, Qt::LeftButton);
    EXPECT_EQ(currentPath(), files() + "/bluegrass.wav");
    EXPECT_EQ(selectedRows(), QList<int>({0, 1}));

    // Ctrl+F's command remembers the current entry and goes to the search field.
    w.actSearchFileExecute();
    // Entry 1 is remembered, the current entry when the command ran.
    EXPECT_EQ(w.searchReturnEntry(), 1);
    EXPECT_EQ(QApplication::focusWidget(), edtSearchAudio);
}

TEST_F(PlaylistPanelTest, SortingKeepsTheCurrentEntryAndWritesThePlaylist) {
    const QString b1 = tone("one/b.wav", 1);
    const QString a = tone("A.wav", 2);
    const QString b2 = tone("two/b.wav", 3);
    const QString c = tone("c.wav", 4);
    const QString m3u = writeM3u("list.m3u", {b1, a, b2, c});
    TfrmMain& w = showWithPlaylist(m3u);
    // c (4 seconds) is current before sorting.
    clickRow(3);

    // Rows sort by shown name; the two "b" entries keep their file order, one/b before two/b.
    w.SortPlaylistByName();
    EXPECT_EQ(rows(), QStringList({"A", "b", "b", "c"}));
    EXPECT_EQ(currentPath(), c);
    // The sorted order is written back to the playlist file at once.
    EXPECT_EQ(readFile(m3u), m3uBytes({a, b1, b2, c}));

    // Of two entries with the current entry's name, the first in the new order becomes current.
    clickRow(2);
    ASSERT_EQ(currentPath(), b2);
    // Sorting again: the current name "b" now first matches one/b at row 1, so it becomes current.
    w.SortPlaylistByName();
    EXPECT_EQ(currentPath(), b1);
    EXPECT_EQ(selectedRows(), QList<int>{1});
    // two/b, clicked before the sort, is still the loaded file.
    EXPECT_EQ(loadedSeconds(), 3) << "sorting loads nothing";
}

TEST_F(PlaylistPanelTest, RemovingTakesTheSelectedEntriesAndWritesThePlaylist) {
    const QString one = tone("one.wav", 1);
    const QString two = tone("two.wav", 2);
    const QString three = tone("three.wav", 3);
    const QString m3u = writeM3u("list.m3u", {one, two, three});
    TfrmMain& w = showWithPlaylist(m3u);
    auto* const sb = FindControl<app::StatusBar>(w, "sb");
    clickRow(0);
    // Rows 0 and 2 are selected; row 2 (three, 3 seconds) is current and loaded.
    clickRow(2, Qt::ControlModifier);

    // Both selected entries go; two is left and becomes current and selected.
    w.actRemoveFileExecute();
    EXPECT_EQ(rows(), QStringList{"two"});
    EXPECT_EQ(selectedRows(), QList<int>{0});
    EXPECT_EQ(currentPath(), two);
    EXPECT_EQ(readFile(m3u), m3uBytes({two}));
    EXPECT_EQ(sb->panelText(app::kPanelFiles), "Nr. Audio Files: 1");
    EXPECT_EQ(loadedSeconds(), 3) << "the loaded file stays loaded";

    // The selected two is removed, which empties the list and leaves the file with no bytes.
    w.actRemoveFileExecute();
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_EQ(readFile(m3u), QByteArray());
    EXPECT_EQ(sb->panelText(app::kPanelFiles), "Nr. Audio Files: 0");

    // With nothing to remove, a message is shown and a 1000 ms timer is left pending for it.
    w.actRemoveFileExecute();
    EXPECT_EQ(FindControl<QTextEdit>(w, "msgbox")->toPlainText(), "No Audio selected!");
    ASSERT_NE(app::PendingMsgBoxTimer(), nullptr);
    EXPECT_EQ(app::PendingMsgBoxTimer()->interval(), 1000);
}

TEST_F(PlaylistPanelTest, ClearingSilencesThePlayerAndTheNextAdditionWritesOnlyTheNewFiles) {
    const QString m3u = writeM3u("list.m3u", {tone("x.wav", 2), tone("y.wav", 3)});
    TfrmMain& w = showWithPlaylist(m3u);
    auto* const msgbox = FindControl<QTextEdit>(w, "msgbox");
    // x plays, so clearing must stop a running stream.
    doubleClickRow(0);
    const audio::StreamHandle playing = w.session().stream();
    ASSERT_EQ(m_engine.state(playing), audio::PlaybackState::Playing);

    // Clearing releases the stream (handle 0), resets the play button and reports that nothing is
    // selected.
    w.actClearPlaylistExecute();
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_EQ(w.session().stream(), 0u);
    EXPECT_NE(m_engine.state(playing), audio::PlaybackState::Playing);
    EXPECT_FALSE(w.hasPlaylistSelection());
    EXPECT_EQ(FindControl<app::StatusBar>(w, "sb")->panelText(app::kPanelFiles),
              "Nr. Audio Files: 0");
    EXPECT_EQ(FindControl<QPushButton>(w, "btnPlay")->text(), " Play");
    EXPECT_EQ(msgbox->toPlainText(), "No Audio selected");
    // The playlist file stays current and keeps its two lines.
    EXPECT_EQ(w.currentPlaylistFile(), m3u);
    EXPECT_EQ(readFile(m3u), m3uBytes({files() + "/x.wav", files() + "/y.wav"}))
        << "clearing writes nothing";

    // Space with no stream loaded gives its own message.
    QTest::keyClick(FindControl<QListView>(w, "lbPlayList"), Qt::Key_Space);
    EXPECT_EQ(msgbox->toPlainText(), "No Audio");

    const QString added = tone("added.wav", 1);
    m_desktop.answerOpenFiles({added});
    // The list is empty when added arrives, so the file is written with that single line.
    w.actAddFileExecute();
    EXPECT_EQ(readFile(m3u), m3uBytes({added}));
}

TEST_F(PlaylistPanelTest, EnteringTheListSwitchesToWholeFilePlayback) {
    TfrmMain& w = showWithPlaylist(writeM3u("list.m3u", {tone("one.wav", 1)}));
    auto* const lbPresets = FindControl<QListWidget>(w, "lbPresets");
    auto* const ledPositionStart = FindControl<app::LedDisplay>(w, "ledPositionStart");
    auto* const ledPositionEnd = FindControl<app::LedDisplay>(w, "ledPositionEnd");
    auto* const lbPlayList = FindControl<QListView>(w, "lbPlayList");
    // Sets up the look of preset playback: focus on presets, loop on, green LEDs and a
    // tooltip-coloured preset list.
    lbPresets->setFocus();
    w.session().setPresetLoop(true);
    ledPositionStart->setDigitColor(app::kLedGreen);
    ledPositionEnd->setDigitColor(app::kLedGreen);
    QPalette presets = lbPresets->palette();
    presets.setColor(QPalette::Base, lbPresets->palette().color(QPalette::ToolTipBase));
    lbPresets->setPalette(presets);

    // Focusing the playlist turns all of it back: loop off, grey LEDs, a white preset list, and
    // the tooltip colour moves to the playlist.
    lbPlayList->setFocus();
    EXPECT_FALSE(FindControl<QCheckBox>(w, "chkPresetEnable")->isChecked());
    EXPECT_EQ(ledPositionStart->digitColor(), app::kLedGrey);
    EXPECT_EQ(ledPositionEnd->digitColor(), app::kLedGrey);
    EXPECT_EQ(lbPresets->palette().color(QPalette::Base), QColor(Qt::white));
    EXPECT_EQ(lbPlayList->palette().color(QPalette::Base),
              lbPlayList->palette().color(QPalette::ToolTipBase));
}

TEST_F(PlaylistPanelTest, TheContextMenuHoldsItsItemsInOrderAndTheyRunTheCommands) {
    TfrmMain& w = showWithPlaylist(writeM3u("list.m3u", {tone("one.wav", 1), tone("two.wav", 2)}));
    auto* const lbPlayList = FindControl<QListView>(w, "lbPlayList");
    QStringList captions;
    // Separators are written as "-" so their places can be compared.
    for (const QAction* item : FindControl<QMenu>(w, "PopupMenu")->actions())
        captions.append(item->isSeparator() ? "-" : item->text());
    EXPECT_EQ(captions,
              QStringList({"Add Audio File(s)...", "Locate File", "-",
                           "Remove Audio File(s) from Playlist..", "-", "Sort By Name...", "-",
                           "Open Playlist...", "Save Playlist As...", "-", "Clear Playlist..."}));

    // A right click on a row leaves the caret and the selection where they are.
    ASSERT_EQ(currentPath(), files() + "/one.wav");
    QWidget* viewport = lbPlayList->viewport();
    const QPoint second =
        lbPlayList->visualRect(FindControl<playlist::PlaylistModel>(w, "playlistEntries")->index(1))
            .center();
    // A right click at the centre of row 1, pressed and released on the viewport.
    QTest::mousePress(viewport, Qt::RightButton, Qt::NoModifier, second);
    QTest::mouseRelease(viewport, Qt::RightButton, Qt::NoModifier, second);
    EXPECT_EQ(currentPath(), files() + "/one.wav");
    EXPECT_EQ(selectedRows(), QList<int>{0});

    // Clears the dialogs recorded so far, so only the menu's dialogs are counted.
    m_desktop.clear();
    // Each menu item with the title of the dialog it must open.
    const std::pair<QAction*, const char*> items[] = {
        {FindControl<QAction>(w, "pmAddFile"), "Add Audio File..."},
        {FindControl<QAction>(w, "pmOpenPlaylist"), "Open Playlist"},
        {FindControl<QAction>(w, "pmSavePlaylistAs"), "Save Playlist As..."}};
    for (const auto& [item, dialogTitle] : items) {
        item->trigger(); // each dialog is cancelled
        ASSERT_FALSE(m_desktop.fileDialogs().isEmpty());
        // The last dialog belongs to the item just triggered, since cancelled dialogs are recorded
        // too.
        EXPECT_EQ(m_desktop.fileDialogs().constLast().title, dialogTitle);
    }
}

TEST_F(PlaylistPanelTest, OpeningTheContextMenuDisablesTheSixCommandsWhilePlayingOrFiltering) {
    TfrmMain& w = showWithPlaylist(writeM3u("list.m3u", {tone("one.wav", 1), tone("two.wav", 2)}));
    auto* const actSortByName = FindControl<QAction>(w, "actSortByName");
    auto* const actRemoveFile = FindControl<QAction>(w, "actRemoveFile");
    auto* const actClearPlaylist = FindControl<QAction>(w, "actClearPlaylist");
    auto* const PopupMenu = FindControl<QMenu>(w, "PopupMenu");
    auto* const edtSearchAudio = FindControl<QLineEdit>(w, "edtSearchAudio");
    // The six commands named in the test's title.
    const QList<QAction*> six = {actSortByName,
                                 actRemoveFile,
                                 actClearPlaylist,
                                 FindControl<QAction>(w, "actAddFile"),
                                 FindControl<QAction>(w, "actOpenPlaylist"),
                                 FindControl<QAction>(w, "actSavePlaylistAs")};
    // Three of the menu's items are the commands themselves; the other three are the pm items for
    // add, open and save.
    const QList<QAction*> sixItems = {actSortByName,
                                      actRemoveFile,
                                      actClearPlaylist,
                                      FindControl<QAction>(w, "pmAddFile"),
                                      FindControl<QAction>(w, "pmOpenPlaylist"),
                                      FindControl<QAction>(w, "pmSavePlaylistAs")};
    // The rule runs when the menu opens, so each check comes after opening and hiding it.
    const auto openMenu = [&] {
        rightClickList();
        EXPECT_TRUE(PopupMenu->isVisible());
        PopupMenu->hide();
    };
    // Locate File is enabled in every situation checked, whatever the other commands show.
    const auto expectEnabled = [&](bool enabled, const char* situation) {
        for (QAction* action : six + sixItems)
            EXPECT_EQ(action->isEnabled(), enabled)
                << situation << ": " << action->objectName().toStdString();
        EXPECT_TRUE(FindControl<QAction>(w, "actLocateFile")->isEnabled()) << situation;
    };

    openMenu();
    expectEnabled(true, "idle");

    w.SetPlayButton(true, true);
    openMenu();
    expectEnabled(false, "playing");
    // Stopping alone does not enable the commands again; only opening the menu does.
    m_engine.stop(w.session().stream());
    expectEnabled(false, "stopped, menu not opened again");
    openMenu();
    expectEnabled(true, "stopped, menu opened again");

    // Both "one" and "two" contain "o", so the filter is on while every row still shows.
    QTest::keyClicks(edtSearchAudio, "o");
    openMenu();
    expectEnabled(false, "filter on");
    // Deleting the text leaves both rows but keeps the filter on.
    QTest::keyClick(edtSearchAudio, Qt::Key_Backspace);
    ASSERT_EQ(rows().size(), 2);
    openMenu();
    expectEnabled(false, "search text deleted, filter still on");
    // Esc turns the filter off, so the next opening enables the commands.
    QTest::keyClick(edtSearchAudio, Qt::Key_Escape);
    openMenu();
    expectEnabled(true, "filter switched off by Esc");
}

} // namespace
