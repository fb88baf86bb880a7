// Exact loop points: the whole seconds a preset string keeps for them, the rule that the string
// holds when the two disagree, and the table that keeps them beside the presets: round trip, a
// string changed by another program, and tables that are missing, foreign or damaged.
#include "presets/ExactPoints.h"
#include "presets/PresetStore.h"
#include "presets/RawDb.h"
#include "presets/SongStoreFixture.h"
#include "presets/StoreStartup.h"
#include "presets/TestFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace brivano::presets {
namespace {

using test::RawDb;
using test::ReadBytes;
using Status = StoreResult::Status;

using test::kSong;
// The expected rows in ExactPointsComeBackAfterReopening fix this at 44100 frames a second: 3 *
// 44100 + 16317 is stored as 148617.
constexpr std::int64_t kRate = kExactFrameRate;

// StartSecondOf rounds a frame down to whole seconds and EndSecondOf rounds it up, so in every
// case below the seconds enclose the frame; a frame that falls on a whole second gives that second
// for both.
TEST(ExactPointsRule, WholeSecondsContainTheExactLoop) {
    struct Case {
        std::int64_t frame;
        std::int64_t startSecond;
        std::int64_t endSecond;
    };
    // Worked case: 3 * 44100 + 16317 = 148617 frames is 3.37 s, so the start second is 3 and the
    // end second 4; one frame past an hour still ends a second later, at 3601.
    const Case cases[] = {
        {0, 0, 0},
        {1, 0, 1},
        {kRate - 1, 0, 1},
        {kRate, 1, 1},
        {3 * kRate + kRate * 37 / 100, 3, 4}, // 3.37 s
        {3600 * kRate + 1, 3600, 3601},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        EXPECT_EQ(StartSecondOf(c.frame), c.startSecond);
        EXPECT_EQ(EndSecondOf(c.frame), c.endSecond);
    }
}

// ExactPointsFor keeps the exact points only when the string's start second equals StartSecondOf
// the start frame and its end second equals EndSecondOf the end frame. The preset name plays no
// part, and an end (00:07) that merely still contains the loop is not enough.
TEST(ExactPointsRule, TheStringHoldsWhenItNoLongerAgrees) {
    // 148617 frames round down to second 3 and 256221 frames (5.81 s) round up to second 6, which
    // is why only strings with 00:03 and 00:06 keep them.
    const ExactPoints exact{3 * kRate + 16317, 5 * kRate + 35721}; // 3.37 s to 5.81 s
    struct Case {
        const char* string;
        bool kept;
    };
    const Case cases[] = {
        {"Riff|00:03|00:06", true},  {"Other name|00:03|00:06", true}, // a rename keeps the points
        {"Riff|00:04|00:06", false},                      // start moved by another program
        {"Riff|00:03|00:05", false},                      // the end cut below the exact end
        {"Riff|00:03|00:07", false}, {"Preset 1", false}, // no loop points at all
        {"Riff|00:03", false},       {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.string);
        const std::optional<ExactPoints> got = ExactPointsFor(QString::fromUtf8(c.string), exact);
        EXPECT_EQ(got.has_value(), c.kept);
        if (c.kept) {
            EXPECT_EQ(*got, exact);
        }
    }
    // The string matches these seconds exactly, yet a start after the end is refused on its own.
    EXPECT_FALSE(
        ExactPointsFor(QStringLiteral("R|00:05|00:03"), ExactPoints{5 * kRate, 3 * kRate}));
    // A negative start frame is refused even though the string starts at 00:00.
    EXPECT_FALSE(ExactPointsFor(QStringLiteral("R|00:00|00:03"), ExactPoints{-1, 3 * kRate}));
    EXPECT_FALSE(ExactPointsFor(QStringLiteral("Riff|00:03|00:06"), std::nullopt));
}

class ExactPointsStoreTest : public test::SongStoreFixture {
protected:
    // GetExactPoints gives one entry per preset counted from zero, so preset 7 is entry 6 and
    // preset 30 entry 29.
    std::optional<ExactPoints> exactOf(int preset) {
        return m_store->GetExactPoints(kSong)[static_cast<std::size_t>(preset - 1)];
    }

    // 3.37 s to 5.81 s lies inside the whole seconds 00:03 to 00:06 of m_riffString, so the two
    // agree.
    const ExactPoints m_riff{3 * kRate + 16317, 5 * kRate + 35721};
    const QString m_riffString = QStringLiteral("Riff|00:03|00:06");
};

TEST_F(ExactPointsStoreTest, ExactPointsComeBackAfterReopening) {
    ASSERT_EQ(m_store->StorePreset(kSong, 7, m_riffString, m_riff).status, Status::Written);
    ASSERT_EQ(
        m_store->StorePreset(kSong, 30, QStringLiteral("End|00:00|00:01"), ExactPoints{0, kRate})
            .status,
        Status::Written);
    // The store is opened again, so what follows is read from the file.
    open();
    EXPECT_EQ(m_store->GetPresets(kSong).texts.at(6), m_riffString);
    EXPECT_EQ(exactOf(7), m_riff);
    EXPECT_EQ(exactOf(30), (ExactPoints{0, kRate}));
    // Presets never stored with exact points read as empty, including the neighbours of 7 and 30.
    for (int preset : {1, 8, 29})
        EXPECT_FALSE(exactOf(preset)) << preset;

    RawDb raw(m_path);
    // The primary key on (md5, preset) allows one row of frames per preset of a song.
    EXPECT_EQ(raw.value(QStringLiteral("SELECT sql FROM sqlite_schema WHERE name = 'exactloops'")),
              "CREATE TABLE exactloops (md5 TEXT NOT NULL, preset INTEGER NOT NULL, startframe "
              "INTEGER NOT NULL, endframe INTEGER NOT NULL, PRIMARY KEY (md5, preset))");
    // Frames are stored as integers, not seconds: 148617 and 256221 for preset 7, and 0 and 44100
    // for preset 30.
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT * FROM exactloops ORDER BY preset")),
              (QStringList{kSong + "|7|148617|256221", kSong + "|30|0|44100"}));
}

TEST_F(ExactPointsStoreTest, SavingOverAPresetReplacesOrDropsItsExactPoints) {
    ASSERT_EQ(m_store->StorePreset(kSong, 2, m_riffString, m_riff).status, Status::Written);
    const ExactPoints moved{3 * kRate + 100, 5 * kRate + 200};
    // The same string with other frames that still agree replaces the row instead of adding one.
    ASSERT_EQ(m_store->StorePreset(kSong, 2, m_riffString, moved).status, Status::Written);
    EXPECT_EQ(exactOf(2), moved);

    // Saved again in whole seconds (also when they would still agree): the old frames go.
    ASSERT_EQ(m_store->StorePreset(kSong, 2, m_riffString).status, Status::Written);
    EXPECT_FALSE(exactOf(2));
    // Frames that do not agree with the string given are not kept.
    ASSERT_EQ(m_store->StorePreset(kSong, 2, QStringLiteral("Riff|00:01|00:06"), m_riff).status,
              Status::Written);
    // The string starts at second 1, but frames at 3.37 s round down to 3, so they are dropped.
    EXPECT_FALSE(exactOf(2));
    // The earlier rows are deleted, not left behind: the table ends empty.
    EXPECT_EQ(RawDb(m_path).value(QStringLiteral("SELECT count(*) FROM exactloops")), "0");
}

TEST_F(ExactPointsStoreTest, AStringChangedByAnotherProgramHolds) {
    ASSERT_EQ(m_store->StorePreset(kSong, 1, m_riffString, m_riff).status, Status::Written);
    ASSERT_EQ(m_store->StorePreset(kSong, 2, m_riffString, m_riff).status, Status::Written);
    // An older copy of the program moves preset 1's end and knows nothing of exact points.
    RawDb(m_path).exec(QStringLiteral("UPDATE presets SET preset1 = 'Riff|00:03|00:09'"));

    // Preset 1 now ends at 00:09 while its frames end in second 6, so the string wins and no
    // frames are returned.
    EXPECT_FALSE(exactOf(1));
    EXPECT_EQ(m_store->GetPresets(kSong).texts.at(0), "Riff|00:03|00:09");
    // The check is per preset: preset 2 kept its string and so keeps its frames.
    EXPECT_EQ(exactOf(2), m_riff);
}

TEST_F(ExactPointsStoreTest, StoresWithoutTheTableWorkAsBefore) {
    ASSERT_EQ(m_store->StorePreset(kSong, 1, m_riffString).status, Status::Written);
    open();
    RawDb raw(m_path);
    EXPECT_TRUE(raw.value(QStringLiteral("SELECT name FROM sqlite_schema WHERE name = "
                                         "'exactloops'"))
                    .isEmpty())
        << "a store without exact points keeps its old shape";
    EXPECT_FALSE(exactOf(1));
    EXPECT_EQ(m_store->GetPresets(kSong).texts.at(0), m_riffString);

    // The first write with exact points works on such a store, and the points read back.
    ASSERT_EQ(m_store->StorePreset(kSong, 1, m_riffString, m_riff).status, Status::Written);
    EXPECT_EQ(exactOf(1), m_riff);
}

TEST_F(ExactPointsStoreTest, AForeignTableIsNeitherReadNorWritten) {
    {
        RawDb raw(m_path);
        // A table named exactloops with columns of its own, holding a row that must stay as it is.
        raw.exec(QStringLiteral("CREATE TABLE exactloops (md5 TEXT, preset INTEGER, note TEXT)"));
        raw.exec(QStringLiteral("INSERT INTO exactloops VALUES ('%1', 1, 'keep me')").arg(kSong));
    }
    open();
    ASSERT_EQ(m_store->StorePreset(kSong, 1, m_riffString, m_riff).status, Status::Written);
    EXPECT_EQ(m_store->GetPresets(kSong).texts.at(0), m_riffString);
    // The preset string is still written, but no exact points come from the foreign table or go
    // into it; its one row is unchanged below.
    EXPECT_FALSE(exactOf(1));
    EXPECT_EQ(RawDb(m_path).rows(QStringLiteral("SELECT * FROM exactloops")),
              QStringList{kSong + "|1|keep me"});
}

TEST_F(ExactPointsStoreTest, RowsThatCannotBeExactPointsAreIgnored) {
    ASSERT_EQ(m_store->StorePreset(kSong, 1, m_riffString, m_riff).status, Status::Written);
    for (int preset : {2, 3})
        ASSERT_EQ(m_store->StorePreset(kSong, preset, m_riffString).status, Status::Written);
    {
        RawDb raw(m_path);
        // Three rows that cannot give exact points: a start that is not a number, a start after
        // its end, and preset 31, outside 1 to 30.
        raw.exec(QStringLiteral("INSERT INTO exactloops VALUES ('%1', 2, 'x', 256221)").arg(kSong));
        raw.exec(
            QStringLiteral("INSERT INTO exactloops VALUES ('%1', 3, 256221, 148617)").arg(kSong));
        raw.exec(QStringLiteral("INSERT INTO exactloops VALUES ('%1', 31, 0, 44100)").arg(kSong));
    }
    // The good row for preset 1 is still read beside them.
    EXPECT_EQ(exactOf(1), m_riff);
    EXPECT_FALSE(exactOf(2));
    EXPECT_FALSE(exactOf(3));
}

TEST_F(ExactPointsStoreTest, ADamagedTableIsKeptAsideWithItsStore) {
    ASSERT_EQ(m_store->StorePreset(kSong, 1, m_riffString, m_riff).status, Status::Written);
    // The store is closed before the file's bytes are rewritten.
    m_store.reset();
    std::int64_t rootPage = 0;
    std::int64_t pageSize = 0;
    {
        RawDb raw(m_path);
        // SQLite numbers pages from 1, so page n starts at byte (n - 1) * page size.
        rootPage = raw.value(QStringLiteral("SELECT rootpage FROM sqlite_schema WHERE name = "
                                            "'exactloops'"))
                       .toLongLong();
        pageSize = raw.value(QStringLiteral("PRAGMA page_size")).toLongLong();
    }
    // Page 1 holds the database header and schema, so the damage must fall on a later page.
    ASSERT_GT(rootPage, 1);
    QByteArray bytes = ReadBytes(m_path);
    // For example, a root page of 3 with 4096-byte pages overwrites bytes 8192 to 12287 with a
    // pattern.
    bytes.replace((rootPage - 1) * pageSize, pageSize, test::PatternBytes(pageSize));
    test::WriteBytes(m_path, bytes);

    // OpenStore still returns a working store and names the damaged file it set aside in the same
    // folder.
    OpenedStore opened = OpenStore(m_path);
    ASSERT_TRUE(opened.store) << opened.errorText.toStdString();
    ASSERT_FALSE(opened.keptAsideFileName.isEmpty());
    // The kept-aside copy holds the damaged bytes unchanged.
    EXPECT_EQ(ReadBytes(m_dir.filePath(opened.keptAsideFileName)), bytes);
    // The fresh store works in whole seconds and takes exact points again.
    ASSERT_EQ(opened.store->AddFileRecord(kSong).status, Status::Written);
    // The record just added for kSong starts without exact points.
    EXPECT_FALSE(opened.store->GetExactPoints(kSong)[0]);
    ASSERT_EQ(opened.store->StorePreset(kSong, 1, m_riffString, m_riff).status, Status::Written);
    EXPECT_EQ(opened.store->GetExactPoints(kSong)[0], m_riff);
}

} // namespace
} // namespace brivano::presets
