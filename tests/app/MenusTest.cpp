// The window's menus and shortcuts: the menus' order and captions, every key of the key table with
// the focus in the playlist and elsewhere, the order in which a key reaches the context menu, the
// menu bar and the action list, disabled items that swallow their keys, and the Help menu and the
// update command with the dialogs behind them.
#include "app/AboutForm.h"
#include "app/Controls.h"
#include "app/HelpWindow.h"
#include "app/PlaylistTestSupport.h"
#include "app/UpdateForm.h"
#include "audio/AudioEngine.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTextBrowser>

namespace brivano::testing {
namespace {

using app::TfrmMain;

// A menu as text: one line per item, "caption<TAB>shortcut" ("-" for a separator, "[hidden]"
// after an item that is not shown, "{...}" around a submenu's items).
QStringList describe(const QList<QAction*>& items) {
    QStringList lines;
    for (const QAction* item : items) {
        if (item->isSeparator()) {
            lines.append("-");
            continue;
        }
        QString line = item->text();
        if (!item->shortcut().isEmpty())
            line += "\t" + item->shortcut().toString();
        if (!item->isVisible())
            line = line.isEmpty() ? "[hidden]" : line + " [hidden]";
        lines.append(line);
        if (item->menu()) {
            lines.append("{");
            lines.append(describe(item->menu()->actions()));
            lines.append("}");
        }
    }
    return lines;
}

// The keys whose presses reach a widget.
class KeySpy : public QObject {
public:
    explicit KeySpy(QWidget* widget) { widget->installEventFilter(this); }
    QList<int> pressed;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress)
            pressed.append(static_cast<QKeyEvent*>(event)->key());
        return false;
    }
};

class MenusTest : public PlaylistWindowTest {
protected:
    // The window with a playlist of three tones, the second one loaded, and the focus in `focus`
    // (the playlist when null).
    TfrmMain& ready(QWidget* (*focus)(TfrmMain&) = nullptr) {
        TfrmMain& w = showWithPlaylist(
            writeM3u("list.m3u", {tone("one.wav", 1), tone("two.wav", 2), tone("three.wav", 3)}));
        clickRow(1);
        EXPECT_EQ(loadedSeconds(), 2);
        QWidget* target = focus ? focus(w) : FindControl<QListView>(w, "lbPlayList");
        target->setFocus();
        EXPECT_EQ(QApplication::focusWidget(), target);
        m_desktop.clear();
        return w;
    }
    // Presses the key combination on the control that has the focus.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, Qt::Key(key), modifiers);
    }
    QStringList dialogTitles() const {
        QStringList titles;
        for (const app::FileDialogRequest& request : m_desktop.fileDialogs())
            titles.append(request.title);
        return titles;
    }
};

TEST_F(MenusTest, MenusShowTheirItemsInOrderWithTheirShortcuts) {
    TfrmMain& w = showWindow();
    const QStringList bar = describe(w.menuBar()->actions());
    const QStringList expected = {"File",
                                  "{",
                                  "Add Audio File(s)...\tCtrl+O",
                                  "Load Demo Playlist...",
                                  "-",
                                  "Open Playlist...",
                                  "Save Playlist As...",
                                  "Recent Playlist",
                                  "{",
                                  "[hidden]",
                                  "[hidden]",
                                  "[hidden]",
                                  "[hidden]",
                                  "[hidden]",
                                  "[hidden]",
                                  "[hidden]",
                                  "[hidden]",
                                  "[hidden]",
                                  "[hidden]",
                                  "-",
                                  "Clear Recent Playlist...",
                                  "Remove not existing Playlists",
                                  "}",
                                  "-",
                                  "Locate Preset Data File",
                                  "-",
                                  "Preferences",
                                  "-",
                                  "Exit Program\tCtrl+Q",
                                  "}",
                                  "Practice",
                                  "{",
                                  "Practice Routine...\tCtrl+R",
                                  "Missed Pass\tM",
                                  "Back Off\tB",
                                  "}",
                                  "Help",
                                  "{",
                                  "Help \tF1",
                                  "Brivano Website",
                                  "-",
                                  "About...",
                                  "}",
                                  "Check For Updates",
                                  "Current Playlist: " + w.currentPlaylistFile()};
    // The ten recent items are empty and hidden until a playlist is remembered.
    EXPECT_EQ(bar.join('\n').toStdString(), expected.join('\n').toStdString());

    EXPECT_EQ(describe(FindControl<QMenu>(w, "PopupMenu")->actions()),
              QStringList({"Add Audio File(s)...\tCtrl+A", "Locate File\tCtrl+L", "-",
                           "Remove Audio File(s) from Playlist..", "-", "Sort By Name...", "-",
                           "Open Playlist...\tCtrl+O", "Save Playlist As...\tCtrl+S", "-",
                           "Clear Playlist..."}));
    EXPECT_EQ(FindControl<QAction>(w, "actRemoveFile")->toolTip(),
              "<CTRL (left mouseclick)>  Select , Deselect Audio File");

    // The action list: every action with its caption and shortcut, all enabled at the start.
    QStringList actions;
    for (const QAction* action : w.actions()) {
        EXPECT_TRUE(action->isEnabled()) << action->objectName().toStdString();
        actions.append(action->objectName() + "|" + action->text() + "|" +
                       action->shortcut().toString());
    }
    for (const char* action :
         {"actAddFile|Add Audio File(s)...|Ctrl+O", "actAddDemoPlaylist|Load Demo Playlist...|",
          "actOpenPlaylist|Open Playlist...|", "actSavePlaylistAs|Save Playlist As...|",
          "actRemoveInvalidPlaylist|Remove Invalid Playlist...|",
          "actLocateFile|Locate File|Ctrl+L", "actRemoveFile|Remove Audio File(s) from Playlist..|",
          "actSortByName|Sort By Name...|", "actClearPlaylist|Clear Playlist...|",
          "actSearchFile||Ctrl+F", "actShowHelp|Help |F1", "actCheckForUpdates|Check For Updates|"})
        EXPECT_TRUE(actions.contains(action)) << action;
    // No menu item is bound to the update action itself.
    EXPECT_TRUE(FindControl<QAction>(w, "actCheckForUpdates")->associatedObjects().size() == 1)
        << "bound to the window only";
}

// Every shortcut of the key table, with the focus in the playlist and with the focus elsewhere
// (the preset list, the search field, the preset-name field).
TEST_F(MenusTest, EveryShortcutDoesWhatItsPlaceSays) {
    struct Place {
        const char* name;
        QWidget* (*focus)(TfrmMain&);
    };
    const Place places[] = {
        {"playlist", nullptr},
        {"preset list",
         [](TfrmMain& w) -> QWidget* { return FindControl<QListWidget>(w, "lbPresets"); }},
        {"search field",
         [](TfrmMain& w) -> QWidget* { return FindControl<QLineEdit>(w, "edtSearchAudio"); }},
        {"preset name",
         [](TfrmMain& w) -> QWidget* { return FindControl<QLineEdit>(w, "edtPresetName"); }},
    };
    for (const Place& place : places) {
        SCOPED_TRACE(place.name);
        const bool inPlaylist = place.focus == nullptr;
        TfrmMain& w = ready(place.focus);
        const QString two = files() + "/two.wav";

        press(Qt::Key_O);
        EXPECT_EQ(dialogTitles(), QStringList{inPlaylist ? "Open Playlist" : "Add Audio File..."});
        m_desktop.clear();

        press(Qt::Key_A);
        EXPECT_EQ(dialogTitles(), inPlaylist ? QStringList{"Add Audio File..."} : QStringList{});
        m_desktop.clear();

        press(Qt::Key_S);
        EXPECT_EQ(dialogTitles(), inPlaylist ? QStringList{"Save Playlist As..."} : QStringList{});
        m_desktop.clear();

        press(Qt::Key_L);
        EXPECT_EQ(m_desktop.shownInFileManager(), QStringList{two});
        EXPECT_TRUE(dialogTitles().isEmpty());

        QWidget* before = QApplication::focusWidget();
        FindControl<QListView>(w, "lbPlayList")
            ->setCurrentIndex(FindControl<QListView>(w, "lbPlayList")->model()->index(2, 0));
        before->setFocus();
        press(Qt::Key_F);
        EXPECT_EQ(QApplication::focusWidget(), FindControl<QLineEdit>(w, "edtSearchAudio"));
        EXPECT_EQ(w.searchReturnEntry(), 2) << "the entry selected at that moment";
        // With nothing selected the remembered entry is none.
        before->setFocus();
        FindControl<QListView>(w, "lbPlayList")->setCurrentIndex(QModelIndex());
        press(Qt::Key_F);
        EXPECT_EQ(QApplication::focusWidget(), FindControl<QLineEdit>(w, "edtSearchAudio"));
        EXPECT_EQ(w.searchReturnEntry(), -1);
        before->setFocus();

        press(Qt::Key_F1, Qt::NoModifier);
        ASSERT_NE(FindControl<app::HelpWindow>(w, "helpWindow"), nullptr);
        EXPECT_TRUE(FindControl<app::HelpWindow>(w, "helpWindow")->isVisible());
        EXPECT_EQ(FindControl<app::HelpWindow>(w, "helpWindow")->browser()->source(),
                  app::HelpTopicUrl(app::kHelpContentsTopic));
        FindControl<app::HelpWindow>(w, "helpWindow")->hide();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        before->setFocus();

        QSignalSpy ended(&w, &TfrmMain::endRequested);
        m_desktop.answerConfirm(false);
        press(Qt::Key_Q);
        EXPECT_EQ(m_desktop.boxTexts(), QStringList{"Close\r\nBrivano?"});
        EXPECT_EQ(ended.count(), 0);
        EXPECT_EQ(dialogTitles(), QStringList{}) << "no other command ran";
        destroyWindow();
        m_desktop.clear();
    }
}

TEST_F(MenusTest, ShortcutsOfTheFieldsOwnAreLeftToThem) {
    // Ctrl+A outside the playlist is no shortcut: a field selects its text.
    TfrmMain& w =
        ready([](TfrmMain& w) -> QWidget* { return FindControl<QLineEdit>(w, "edtSearchAudio"); });
    FindControl<QLineEdit>(w, "edtSearchAudio")->setText("blue");
    FindControl<QLineEdit>(w, "edtSearchAudio")->deselect();
    press(Qt::Key_A);
    EXPECT_EQ(FindControl<QLineEdit>(w, "edtSearchAudio")->selectedText(), "blue");
    EXPECT_TRUE(dialogTitles().isEmpty());
}

TEST_F(MenusTest, PlayingLocksThePlaylistCommandsUntilTheMenuOpensIdle) {
    TfrmMain& w = ready();
    auto* const actAddFile = FindControl<QAction>(w, "actAddFile");
    auto* const lbPresets = FindControl<QListWidget>(w, "lbPresets");
    w.SetPlayButton(true, true);
    ASSERT_EQ(m_engine.state(w.session().stream()), audio::PlaybackState::Playing);
    rightClickList();
    FindControl<QMenu>(w, "PopupMenu")->hide();
    for (QAction* command :
         {FindControl<QAction>(w, "actSortByName"), FindControl<QAction>(w, "actRemoveFile"),
          FindControl<QAction>(w, "actClearPlaylist"), actAddFile,
          FindControl<QAction>(w, "actOpenPlaylist"), FindControl<QAction>(w, "actSavePlaylistAs")})
        EXPECT_FALSE(command->isEnabled()) << command->text().toStdString();
    EXPECT_TRUE(FindControl<QAction>(w, "actLocateFile")->isEnabled());
    EXPECT_TRUE(FindControl<QAction>(w, "actAddDemoPlaylist")->isEnabled());
    EXPECT_TRUE(FindControl<QMenu>(w, "mnuRecentPlaylist")->isEnabled());
    w.SetStopButton();

    // Outside the playlist Ctrl+O stays silent after playback stopped: the lock holds until the
    // context menu opens again.
    lbPresets->setFocus();
    press(Qt::Key_O);
    EXPECT_TRUE(dialogTitles().isEmpty());
    EXPECT_FALSE(actAddFile->isEnabled());

    // In the playlist the context menu's own shortcuts decide again first, now idle.
    FindControl<QListView>(w, "lbPlayList")->setFocus();
    press(Qt::Key_O);
    EXPECT_EQ(dialogTitles(), QStringList{"Open Playlist"});
    EXPECT_TRUE(actAddFile->isEnabled());
    m_desktop.clear();
    lbPresets->setFocus();
    press(Qt::Key_O);
    EXPECT_EQ(dialogTitles(), QStringList{"Add Audio File..."});
}

TEST_F(MenusTest, ADisabledItemsShortcutSwallowsTheKey) {
    TfrmMain& w = ready();
    auto* const actAddFile = FindControl<QAction>(w, "actAddFile");
    auto* const edtPresetName = FindControl<QLineEdit>(w, "edtPresetName");
    // While a file plays the context menu's shortcuts in the playlist do nothing, and the list
    // does not see the key: Ctrl+A would otherwise select every row.
    w.SetPlayButton(true, true);
    const QList<int> selected = selectedRows();
    press(Qt::Key_A);
    EXPECT_TRUE(dialogTitles().isEmpty());
    EXPECT_EQ(selectedRows(), selected);
    EXPECT_FALSE(actAddFile->isEnabled());

    // A disabled File menu item swallows its key too: the focused field never sees it.
    w.SetStopButton();
    edtPresetName->setFocus();
    KeySpy spy(edtPresetName);
    press(Qt::Key_O);
    EXPECT_TRUE(dialogTitles().isEmpty());
    EXPECT_FALSE(spy.pressed.contains(Qt::Key_O));

    // Enabled again, the same key runs the command and still does not reach the field.
    actAddFile->setEnabled(true);
    press(Qt::Key_O);
    EXPECT_EQ(dialogTitles(), QStringList{"Add Audio File..."});
    EXPECT_FALSE(spy.pressed.contains(Qt::Key_O));
    // An ordinary key does reach it, so the spy sees what the field gets.
    press(Qt::Key_X, Qt::NoModifier);
    EXPECT_TRUE(spy.pressed.contains(Qt::Key_X));
}

TEST_F(MenusTest, WithASearchFilterThePlaylistCommandsAreGreyed) {
    TfrmMain& w = ready();
    auto* const edtSearchAudio = FindControl<QLineEdit>(w, "edtSearchAudio");
    auto* const lbPlayList = FindControl<QListView>(w, "lbPlayList");
    auto* const PopupMenu = FindControl<QMenu>(w, "PopupMenu");
    edtSearchAudio->setFocus();
    QTest::keyClicks(edtSearchAudio, "t");
    ASSERT_EQ(rows(), QStringList({"two", "three"}));
    lbPlayList->setFocus();
    rightClickList();
    ASSERT_TRUE(PopupMenu->isVisible());
    for (QAction* item : PopupMenu->actions()) {
        if (item->isSeparator())
            continue;
        EXPECT_EQ(item->isEnabled(), item->text() == "Locate File") << item->text().toStdString();
    }
    PopupMenu->hide();
    lbPlayList->setFocus();
    for (int key : {Qt::Key_A, Qt::Key_O, Qt::Key_S})
        press(key);
    EXPECT_TRUE(dialogTitles().isEmpty());
    EXPECT_EQ(rows(), QStringList({"two", "three"}));
}

TEST_F(MenusTest, HelpMenuAndUpdateCommandOpenTheirDialogs) {
    TfrmMain& w = showWindow();
    auto* const frmAbout = FindControl<app::TfrmAbout>(w, "frmAbout");
    auto* const frmUpdate = FindControl<app::TfrmUpdate>(w, "frmUpdate");
    auto* const helpWindow = FindControl<app::HelpWindow>(w, "helpWindow");
    auto* const mnuCheckForUpdates = FindControl<QAction>(w, "mnuCheckForUpdates");
    ASSERT_NE(frmAbout, nullptr);
    ASSERT_NE(frmUpdate, nullptr);

    FindControl<QAction>(w, "mnuWebsite")->trigger();
    EXPECT_EQ(m_desktop.openedUrls(), QList<QUrl>{QUrl(app::AboutLinks().website)});

    FindControl<QAction>(w, "mnuAbout")->trigger();
    EXPECT_TRUE(frmAbout->isVisible());
    EXPECT_TRUE(frmAbout->isModal());
    frmAbout->close();

    FindControl<QAction>(w, "actShowHelp")->trigger();
    EXPECT_TRUE(helpWindow->isVisible());
    EXPECT_EQ(helpWindow->browser()->source(), app::HelpTopicUrl(100));
    helpWindow->close();

    // Definitely offline: the box and no dialog; otherwise the dialog, from both the menu-bar
    // command and the action.
    frmUpdate->setConnectionTest([] { return update::Connectivity::Disconnected; });
    mnuCheckForUpdates->trigger();
    EXPECT_EQ(m_desktop.boxTexts(), QStringList{"You are not connected to the Internet!"});
    EXPECT_FALSE(frmUpdate->isVisible());
    frmUpdate->setConnectionTest([] { return update::Connectivity::Unknown; });
    for (QAction* command : {mnuCheckForUpdates, FindControl<QAction>(w, "actCheckForUpdates")}) {
        command->trigger();
        EXPECT_TRUE(frmUpdate->isVisible());
        EXPECT_EQ(frmUpdate->lblCurrentVersion->text(),
                  "Current Program Version: " + frmUpdate->currentVersionString);
        frmUpdate->close();
    }
    EXPECT_EQ(frmUpdate->checker().settings().dataFolder, dataFolder());

    // An installer handed to the desktop ends the program without asking.
    QSignalSpy ended(&w, &TfrmMain::endRequested);
    emit frmUpdate->quitRequested();
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(m_desktop.boxes().size(), 1);
}

} // namespace
} // namespace brivano::testing
