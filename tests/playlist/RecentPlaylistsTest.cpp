/*
 * Checks the ten-slot list of recently opened playlists only through its public calls: building it
 * from stored paths, AddRecentPlayList, RemoveInvalidPlayLists with and without a checker, and
 * ClearRecentPlayLists. Each case compares slotPaths() with a full ten-entry list made by Slots,
 * so free slots count as empty strings in their places rather than being dropped. The case for
 * invalid files builds real files, a folder, a FIFO and symbolic links in a temporary directory,
 * so it needs POSIX mkfifo and link support.
 */
#include "playlist/RecentPlaylists.h"
#include "QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace brivano::playlist;

namespace {

// Ten slots from the filled ones given first.
QStringList Slots(QStringList filled) {
    // resize pads the list with empty strings up to kSlotCount, or cuts a longer one; for example
    // {"/a"} becomes "/a" followed by nine empty slots.
    filled.resize(RecentPlaylists::kSlotCount);
    return filled;
}

} // namespace

TEST(RecentPlaylists, StartsWithTenFreeSlotsAndAlwaysKeepsTen) {
    EXPECT_EQ(RecentPlaylists().slotPaths(), Slots({}));
    // As read from a settings file that holds only key "5": the fifth slot alone is filled.
    const RecentPlaylists onlyFifth(QStringList({"", "", "", "", "/l/five.m3u"}));
    EXPECT_EQ(onlyFifth.slotPaths(), Slots({"", "", "", "", "/l/five.m3u"}));
    QStringList twelve;
    for (int i = 0; i < 12; ++i)
        twelve.append(QString("/l/%1.m3u").arg(i));
    // Twelve given paths keep only the first ten in their given order; the last two are dropped.
    EXPECT_EQ(RecentPlaylists(twelve).slotPaths(), twelve.mid(0, 10));
}

TEST(RecentPlaylists, AddingMovesAPathToTheTopWithoutDuplicates) {
    RecentPlaylists recent;
    // B is added twice, and the second add moves it from slot 2 to the top instead of taking a
    // fourth slot, so the order is B, C, A.
    for (const char* path : {"/l/A.m3u", "/l/B.m3u", "/l/C.m3u", "/l/B.m3u"})
        recent.AddRecentPlayList(path);
    EXPECT_EQ(recent.slotPaths(), Slots({"/l/B.m3u", "/l/C.m3u", "/l/A.m3u"}));
    // Adding the path that is already on top leaves the order as it was.
    recent.AddRecentPlayList("/l/B.m3u");
    EXPECT_EQ(recent.slotPaths(), Slots({"/l/B.m3u", "/l/C.m3u", "/l/A.m3u"}));
    // A moves up from slot 2, and the slots above it each shift down by one.
    recent.AddRecentPlayList("/l/A.m3u");
    EXPECT_EQ(recent.slotPaths(), Slots({"/l/A.m3u", "/l/B.m3u", "/l/C.m3u"}));
    // An empty path is ignored rather than stored.
    recent.AddRecentPlayList("");
    EXPECT_EQ(recent.slotPaths(), Slots({"/l/A.m3u", "/l/B.m3u", "/l/C.m3u"}));
}

TEST(RecentPlaylists, ElevenPlaylistsKeepTheLastTenNewestFirst) {
    RecentPlaylists recent;
    QStringList expected;
    for (int i = 1; i <= 11; ++i) {
        recent.AddRecentPlayList(QString("/l/%1.m3u").arg(i));
        expected.prepend(QString("/l/%1.m3u").arg(i));
    }
    EXPECT_EQ(recent.slotPaths(), expected.mid(0, 10));
    EXPECT_FALSE(recent.slotPaths().contains("/l/1.m3u"));
}

TEST(RecentPlaylists, PathsDifferingInLetterCaseAreDifferentPlaylists) {
    RecentPlaylists recent(Slots({"/a.m3u", "/b.m3u", "/c.m3u", "/d.m3u", "/lists/rock.m3u"}));
    // Paths are compared case-sensitively: the capitalised path takes slot 0, and the lower-case
    // one shifts from slot 4 to slot 5 instead of being replaced.
    recent.AddRecentPlayList("/Lists/Rock.m3u");
    EXPECT_EQ(recent.slotPaths(), Slots({"/Lists/Rock.m3u", "/a.m3u", "/b.m3u", "/c.m3u", "/d.m3u",
                                         "/lists/rock.m3u"}));
}

TEST(RecentPlaylists, ANewPathPushesOutTheLastSlotEvenWhenSlotsAboveAreFree) {
    QStringList given = Slots({"/l/0.m3u"});
    given[9] = "/l/9.m3u";
    RecentPlaylists recent(given);
    // Only slots 0 and 9 are filled, yet every slot shifts down by one, so /l/9.m3u falls off the
    // end although slots 1 to 8 were free.
    recent.AddRecentPlayList("/l/new.m3u");
    EXPECT_EQ(recent.slotPaths(), Slots({"/l/new.m3u", "/l/0.m3u"}));
    // A path already present moves up from its own slot: the last slot stays.
    given[5] = "/l/5.m3u";
    RecentPlaylists again(given);
    // Slot 5 is emptied and only the slots above it shift down into it, so slot 9 keeps /l/9.m3u.
    again.AddRecentPlayList("/l/5.m3u");
    QStringList expected = Slots({"/l/5.m3u", "/l/0.m3u"});
    expected[9] = "/l/9.m3u";
    EXPECT_EQ(again.slotPaths(), expected);
}

TEST(RecentPlaylists, RemovingInvalidPlaylistsLeavesGapsThatMoveDownOnTheNextAdd) {
    RecentPlaylists recent(Slots({"/l/0.m3u", "/l/1.m3u", "/l/gone.m3u", "/l/3.m3u", "/l/4.m3u"}));
    QStringList asked;
    // The checker returns true for the paths to keep, and only /l/gone.m3u is rejected.
    const bool changed = recent.RemoveInvalidPlayLists([&](const QString& path) {
        asked.append(path);
        return path != "/l/gone.m3u";
    });
    EXPECT_TRUE(changed);
    EXPECT_EQ(asked.size(), 5); // free slots are not looked up
    // The rejected path leaves an empty slot where it stood; the entries below it do not move up.
    EXPECT_EQ(recent.slotPaths(), Slots({"/l/0.m3u", "/l/1.m3u", "", "/l/3.m3u", "/l/4.m3u"}));
    // The add shifts every slot down, the gap included, so the gap moves from slot 2 to slot 3.
    recent.AddRecentPlayList("/l/new.m3u");
    EXPECT_EQ(recent.slotPaths(),
              Slots({"/l/new.m3u", "/l/0.m3u", "/l/1.m3u", "", "/l/3.m3u", "/l/4.m3u"}));
    // The return value is false when no slot changed, as here, where every path is kept.
    EXPECT_FALSE(recent.RemoveInvalidPlayLists([](const QString&) { return true; }));
}

TEST(RecentPlaylists, RemovingInvalidPlaylistsKeepsOnlyFilesThatOpen) {
    // Only what "Open" can read stays: a regular file, also through a link. A folder, a pipe and
    // a link to nothing or to a folder go, as opening them as a playlist fails (or would block).
    QTemporaryDir dir;
    const QString kept = dir.filePath("kept.m3u");
    QFile file(kept);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString folder = dir.filePath("folder.m3u");
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.m3u"));
    const QString pipe = dir.filePath("pipe.m3u");
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString linkToKept = dir.filePath("link.m3u");
    ASSERT_TRUE(QFile::link(kept, linkToKept));
    const QString linkToFolder = dir.filePath("folderlink.m3u");
    ASSERT_TRUE(QFile::link(folder, linkToFolder));
    const QString dangling = dir.filePath("dangling.m3u");
    ASSERT_TRUE(QFile::link(dir.filePath("nowhere.m3u"), dangling));

    RecentPlaylists recent(Slots(
        {dir.filePath("missing.m3u"), kept, folder, pipe, linkToKept, linkToFolder, dangling}));
    // With no checker the default test runs against the real file system and reports a change,
    // since several slots are cleared.
    EXPECT_TRUE(recent.RemoveInvalidPlayLists());
    EXPECT_EQ(recent.slotPaths(), Slots({"", kept, "", "", linkToKept, "", ""}));
}

TEST(RecentPlaylists, ClearingGivesTenFreeSlots) {
    RecentPlaylists recent(Slots({"/l/a.m3u", "", "/l/c.m3u"}));
    recent.ClearRecentPlayLists();
    EXPECT_EQ(recent.slotPaths(), Slots({}));
    EXPECT_EQ(recent.slotPaths().size(), 10);
    // at() on a free slot gives an empty string.
    EXPECT_EQ(recent.at(0), "");
}
