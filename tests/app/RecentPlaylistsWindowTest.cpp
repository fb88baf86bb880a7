// The ten recent playlists through the window: the slots, the "RECENTFILES" keys they are written
// to after every change, and the "Recent Playlist" submenu they are read back into.
#include "app/Controls.h"
#include "app/MessagePanel.h"
#include "app/PlaylistTestSupport.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QTextEdit>
#include <QTimer>

using namespace brivano;
using namespace brivano::testing;
using app::TfrmMain;

namespace {

// Fixture over PlaylistWindowTest, whose helpers (writeM3u, tone, window, showWindow,
// storedRecentKeys, files, m_desktop) are used as given. Most tests write playlists or
// settings.ini first and then show the window, so what the window reads at start is what the test
// wrote.
class RecentPlaylistsWindowTest : public PlaylistWindowTest {
protected:
    // An existing playlist of one tone, named name + ".m3u".
    QString playlist(const QString& name) {
        // writeM3u returns the full path, and the tests compare slots against it. For example,
        // playlist("six") is expected as files() + "/six.m3u".
        return writeM3u(name + ".m3u", {tone(name + ".wav", 1)});
    }

    // Slots padded to ten with free ones.
    static QStringList padded(QStringList filled) {
        // Example: padded({b, c, a}) gives b, c, a and then seven empty strings, which is how free
        // slots are stored and shown.
        while (filled.size() < 10)
            filled.append(QString());
        return filled;
    }

    // What the ten items show: the caption of each visible item, "" for a hidden one.
    QStringList shownItems() {
        QStringList shown;
        // RecentItems yields the ten slot actions in order; a hidden item counts as "" so that
        // free slots line up with padded().
        for (const QAction* item : RecentItems(window()))
            shown.append(item->isVisible() ? item->text() : QString());
        return shown;
    }

    // The slots in the menu (captions and hints) and, once written, in the file agree.
    void expectSlots(const QStringList& expected, const char* situation, bool written = true) {
        // Pass written = false when the window must not have saved the keys. Only the menu is
        // checked then, and the test compares the file bytes itself.
        if (written) {
            EXPECT_EQ(storedRecentKeys(), expected) << situation;
        }
        EXPECT_EQ(shownItems(), expected) << situation;
        // A visible item's hint must equal its caption, and a hidden item has none. This holds
        // only for paths without '&', which the caption doubles (see the fifth-key test).
        for (const QAction* item : RecentItems(window()))
            EXPECT_EQ(item->toolTip(), item->isVisible() ? item->text() : QString()) << situation;
    }
};

TEST_F(RecentPlaylistsWindowTest, OpeningMovesAPlaylistToTheTopWithoutDuplicates) {
    const QString a = playlist("A");
    const QString b = playlist("B");
    const QString c = playlist("C");
    // showWithPlaylist opens A, so A fills the first slot before B and C arrive. Reopening B moves
    // it to the top instead of adding it twice, giving B, C, A.
    TfrmMain& w = showWithPlaylist(a);
    ASSERT_TRUE(w.ImportPlaylist(b));
    ASSERT_TRUE(w.ImportPlaylist(c));
    ASSERT_TRUE(w.ImportPlaylist(b));
    expectSlots(padded({b, c, a}), "A, B, C, B");

    // The menu's items open their slot's playlist, which moves to the top.
    FindControl<QAction>(w, "mnuPopupRecent3")->trigger();
    EXPECT_EQ(w.currentPlaylistFile(), a);
    expectSlots(padded({a, b, c}), "third item chosen");
}

TEST_F(RecentPlaylistsWindowTest, ElevenPlaylistsKeepTheLastTenNewestFirst) {
    QStringList opened;
    for (int i = 1; i <= 11; ++i)
        opened.prepend(playlist(QStringLiteral("list%1").arg(i)));
    TfrmMain& w = showWindow();
    // Walking from the back imports list1 first and list11 last. list1 is therefore pushed out,
    // and the first ten of `opened` are the expected slots.
    for (auto it = opened.crbegin(); it != opened.crend(); ++it)
        ASSERT_TRUE(w.ImportPlaylist(*it));
    expectSlots(opened.mid(0, 10), "eleven opened");
}

TEST_F(RecentPlaylistsWindowTest, RemovingMissingPlaylistsLeavesAGapThatMovesDownWithTheNext) {
    const QString gone = files() + "/gone.m3u";
    const QStringList five = {playlist("one"), playlist("two"), gone, playlist("four"),
                              playlist("five")};
    QByteArray ini = "[RECENTFILES]\n";
    // All ten keys are written by hand: 1..5 from `five` and 6..10 empty, since value() past the
    // end gives an empty string. The third names a file never created.
    for (int key = 1; key <= 10; ++key)
        ini += QByteArray::number(key) + "=" + five.value(key - 1).toUtf8() + "\n";
    writeDataFile("settings.ini", ini);
    TfrmMain& w = showWindow();
    expectSlots(padded(five), "read at start");

    FindControl<QAction>(w, "mnuRecentRemoveInvalidPlaylist")->trigger();
    // The missing playlist's slot becomes empty; the later ones do not move up.
    expectSlots(padded({five[0], five[1], "", five[3], five[4]}), "missing one removed");

    ASSERT_TRUE(w.ImportPlaylist(playlist("six")));
    // A new playlist shifts every slot down by one, the gap included, so the gap now sits fourth.
    expectSlots(padded({files() + "/six.m3u", five[0], five[1], "", five[3], five[4]}),
                "the gap moved down");
}

TEST_F(RecentPlaylistsWindowTest, AFileWithOnlyTheFifthKeyShowsOneItem) {
    // Only key 5 is set; the other nine keys are absent from the file.
    writeDataFile("settings.ini", "[RECENTFILES]\n5=/lists/R&B.m3u\n");
    TfrmMain& w = showWindow();
    auto* const mnuPopupRecent5 = FindControl<QAction>(w, "mnuPopupRecent5");
    QStringList expected = padded({});
    expected[4] = "/lists/R&B.m3u";
    EXPECT_EQ(RecentPlaylistsShown(w), expected);
    for (int slot = 0; slot < 10; ++slot)
        EXPECT_EQ(RecentItems(w)[slot]->isVisible(), slot == 4) << "slot " << slot;
    // Qt reads '&' in an action text as a mnemonic marker, so the caption doubles it to show the
    // path literally, while the hint keeps it single.
    EXPECT_EQ(mnuPopupRecent5->text(), "/lists/R&&B.m3u") << "shown as it is, no mnemonic";
    EXPECT_EQ(mnuPopupRecent5->toolTip(), "/lists/R&B.m3u");
    // The bytes are unchanged, so reading at start does not rewrite the section with ten keys.
    EXPECT_EQ(readDataFile("settings.ini"), "[RECENTFILES]\n5=/lists/R&B.m3u\n")
        << "reading writes nothing";
}

TEST_F(RecentPlaylistsWindowTest, AMissingRecentPlaylistIsReportedAndKeepsItsSlot) {
    const QString kept = playlist("kept");
    const QByteArray ini = "[RECENTFILES]\n1=" + kept.toUtf8() + "\n2=/nowhere.m3u\n";
    writeDataFile("settings.ini", ini);
    TfrmMain& w = showWindow();
    auto* const msgbox = FindControl<QTextEdit>(w, "msgbox");
    // Opening the missing slot reports it in the window's msgbox panel with a 1500 ms timer
    // pending, not through the desktop.
    FindControl<QAction>(w, "mnuPopupRecent2")->trigger();
    EXPECT_TRUE(msgbox->isVisible());
    EXPECT_EQ(msgbox->toPlainText(), "Playlist not found!");
    ASSERT_NE(app::PendingMsgBoxTimer(), nullptr);
    EXPECT_EQ(app::PendingMsgBoxTimer()->interval(), 1500);
    // The slots stay as read, and the next line compares the file byte for byte.
    expectSlots(padded({kept, "/nowhere.m3u"}), "nothing changes", false);
    EXPECT_EQ(readDataFile("settings.ini"), ini);
    // m_desktop records every box, so an empty list means no desktop box was raised.
    EXPECT_TRUE(m_desktop.boxes().isEmpty());
}

TEST_F(RecentPlaylistsWindowTest, ClearingWritesTenEmptyKeysAndHidesEveryItem) {
    const QStringList two = {playlist("one"), playlist("two")};
    // The [SETTINGS] section lets the test see that clearing rewrites only RECENTFILES and keeps
    // the rest.
    writeDataFile("settings.ini", "[RECENTFILES]\n1=" + two[0].toUtf8() + "\n2=" + two[1].toUtf8() +
                                      "\n[SETTINGS]\nvolume=40\n");
    TfrmMain& w = showWindow();

    const std::pair<QAction*, const char*> ways[] = {
        {FindControl<QAction>(w, "mnuPopupClearRecent"), "menu item"},
        {FindControl<QAction>(w, "actClearRecentPlaylist"), "action"}};
    for (const auto& [way, name] : ways) {
        // Refilling a slot before each way gives every clear something to remove, so the second
        // way is not judged on the first way's result.
        w.AddRecentPlayList(two[0]);
        way->trigger();
        expectSlots(padded({}), name);
        // Clearing writes ten empty keys rather than removing them, and [SETTINGS] stays after
        // them.
        EXPECT_EQ(readDataFile("settings.ini"),
                  "[RECENTFILES]\n1=\n2=\n3=\n4=\n5=\n6=\n7=\n8=\n9=\n10=\n[SETTINGS]\nvolume=40\n")
            << name;
    }
}

TEST_F(RecentPlaylistsWindowTest, TheSubmenuHoldsTenItemsASeparatorAndTwoCommands) {
    TfrmMain& w = showWindow();
    auto* const mnuRecentPlaylist = FindControl<QMenu>(w, "mnuRecentPlaylist");
    auto* const actRecentPlaylist = FindControl<QAction>(w, "actRecentPlaylist");
    QStringList names;
    for (const QAction* item : mnuRecentPlaylist->actions())
        names.append(item->isSeparator() ? "-" : item->objectName() + " " + item->text());
    QStringList expected;
    for (int k = 1; k <= 10; ++k)
        expected.append(QStringLiteral("mnuPopupRecent%1 ").arg(k));
    expected << "-"
             << "mnuPopupClearRecent Clear Recent Playlist..."
             << "mnuRecentRemoveInvalidPlaylist Remove not existing Playlists";
    EXPECT_EQ(names, expected);
    EXPECT_EQ(actRecentPlaylist->text(), "Recent Playlist");
    EXPECT_EQ(actRecentPlaylist->menu(), mnuRecentPlaylist);
    const QList<QAction*> file = FindControl<QMenu>(w, "mnuFile")->actions();
    ASSERT_GE(file.size(), 7);
    // nullptr marks an expected separator. Only the first seven File menu entries are checked,
    // hence the size guard above.
    const QList<QAction*> top = {FindControl<QAction>(w, "actAddFile"),
                                 FindControl<QAction>(w, "actAddDemoPlaylist"),
                                 nullptr,
                                 FindControl<QAction>(w, "actOpenPlaylist"),
                                 FindControl<QAction>(w, "actSavePlaylistAs"),
                                 actRecentPlaylist,
                                 nullptr};
    for (int i = 0; i < top.size(); ++i) {
        if (top[i]) {
            EXPECT_EQ(file[i], top[i]) << "File menu item " << i;
        } else {
            EXPECT_TRUE(file[i]->isSeparator()) << "File menu item " << i;
        }
    }
    EXPECT_EQ(FindControl<QAction>(w, "actRemoveInvalidPlaylist")->text(),
              "Remove Invalid Playlist...");
    EXPECT_EQ(FindControl<QAction>(w, "actClearRecentPlaylist")->text(),
              "Clear Recent Playlist...");
}

} // namespace
