// The table of practice routines beside the presets: round trip through a reopened store, made
// only with the first routine saved, removal, and a table of another shape left alone.
#include "presets/PresetStore.h"
#include "presets/RawDb.h"
#include "presets/SongStoreFixture.h"
#include "presets/StoreStartup.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace brivano::presets {
namespace {

using test::RawDb;
using Status = StoreResult::Status;

using test::kSong;
// A second file key, so routines of different files are kept apart under the same preset number.
const QString kOther = QStringLiteral("5|0BADF00D");

class RoutineStoreTest : public test::SongStoreFixture {
protected:
    // Reads one file's routine for one preset; a failed read is recorded as a test failure and the
    // texts that came back are still returned.
    QStringList routineOf(const QString& song, int preset) {
        const TextsResult got = m_store->GetRoutine(song, preset);
        EXPECT_FALSE(got.failed()) << got.errorText.toStdString();
        return got.texts;
    }
    // Looks in SQLite's own schema table through a separate connection, so the answer comes from
    // the file itself rather than from the store.
    bool tableExists() {
        return !RawDb(m_path)
                    .value(QStringLiteral("SELECT name FROM sqlite_schema WHERE name = 'routines'"))
                    .isEmpty();
    }
};

TEST_F(RoutineStoreTest, RoutinesComeBackPerFileAndPresetAfterReopening) {
    EXPECT_TRUE(routineOf(kSong, 1).isEmpty());
    EXPECT_FALSE(tableExists()) << "nothing saved: the store keeps its old shape";

    ASSERT_EQ(m_store->StoreRoutine(kSong, 1, QStringLiteral("a")).status, Status::Written);
    ASSERT_EQ(m_store->StoreRoutine(kSong, 30, QStringLiteral("b")).status, Status::Written);
    ASSERT_EQ(m_store->StoreRoutine(kOther, 1, QStringLiteral("c")).status, Status::Written);
    // Storing again for the same file and preset replaces the earlier routine: the reopened store
    // gives back only "a2".
    ASSERT_EQ(m_store->StoreRoutine(kSong, 1, QStringLiteral("a2")).status, Status::Written);
    EXPECT_TRUE(tableExists());
    open(); // the start-up check takes the new table as the store's own
    EXPECT_EQ(routineOf(kSong, 1), QStringList{"a2"});
    EXPECT_EQ(routineOf(kSong, 30), QStringList{"b"});
    EXPECT_EQ(routineOf(kOther, 1), QStringList{"c"});
    EXPECT_TRUE(routineOf(kSong, 2).isEmpty());

    ASSERT_EQ(m_store->StoreRoutine(kSong, 1, QString()).status, Status::Written);
    EXPECT_TRUE(routineOf(kSong, 1).isEmpty()) << "an empty routine removes the one kept";
    EXPECT_EQ(routineOf(kSong, 30), QStringList{"b"});
    EXPECT_EQ(m_store->GetPresets(kSong).texts.size(), kPresetCount) << "the presets are intact";

    // Preset numbers outside 1..30 are refused; 30 is the highest one accepted above.
    EXPECT_TRUE(m_store->StoreRoutine(kSong, 0, QStringLiteral("x")).failed());
    EXPECT_TRUE(m_store->StoreRoutine(kSong, 31, QStringLiteral("x")).failed());
}

TEST_F(RoutineStoreTest, RemovingFromAStoreWithoutTheTableLeavesItsShape) {
    // Removing when nothing was ever stored reports Unchanged and does not create the table.
    EXPECT_EQ(m_store->StoreRoutine(kSong, 1, QString()).status, Status::Unchanged);
    EXPECT_FALSE(tableExists());
}

TEST_F(RoutineStoreTest, AForeignTableIsNeitherReadNorWritten) {
    // The store is closed first, so the file is changed while no store has it open.
    m_store.reset();
    {
        RawDb raw(m_path);
        // A routines table with other columns is not taken as the store's own. Reading ignores it,
        // writing leaves its row as it was, and the presets still open.
        raw.exec(QStringLiteral("CREATE TABLE routines (md5 TEXT, preset INTEGER, note TEXT)"));
        raw.exec(QStringLiteral("INSERT INTO routines VALUES ('%1', 1, 'keep me')").arg(kSong));
    }
    open();
    EXPECT_TRUE(routineOf(kSong, 1).isEmpty());
    EXPECT_EQ(m_store->StoreRoutine(kSong, 1, QStringLiteral("a")).status, Status::Unchanged);
    EXPECT_EQ(RawDb(m_path).rows(QStringLiteral("SELECT * FROM routines")),
              QStringList{kSong + "|1|keep me"});
    EXPECT_EQ(m_store->GetPresets(kSong).texts.size(), kPresetCount);
}

} // namespace
} // namespace brivano::presets
