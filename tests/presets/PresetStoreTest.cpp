/*
 * Drives PresetStore as the program does. Each test opens a store file data/presetdata.cds in a
 * temporary folder with OpenStore. It writes through AddFileRecord, StorePreset, StorePitch and
 * StoreEQ, and reads back through GetPresets and GetEQAndPitch. Results are checked both by
 * returned status and by a second raw SQLite connection on the same file. FailingWriteTest breaks
 * the file's surroundings between writes, then checks that the file stays byte for byte as it was
 * and that the same store writes again once mended.
 */
#include "presets/PresetStore.h"
#include "presets/RawDb.h"
#include "presets/StoreStartup.h"
#include "presets/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace brivano::presets {
namespace {

using test::RawDb;
using test::StateOf;
using Status = StoreResult::Status;

// The fingerprint that FileFingerprint gives a file holding the three bytes abc, used as the
// record key.
const QString kAbc = QStringLiteral("3|352441C2");

// The thirty preset texts a new record starts with, Preset 1 to Preset 30.
QStringList DefaultNames() {
    QStringList names;
    for (int n = 1; n <= 30; ++n)
        names << QStringLiteral("Preset %1").arg(n);
    return names;
}

class PresetStoreTest : public ::testing::Test {
protected:
    // The store file sits in its own data folder so that FailingWriteTest can rename that folder
    // away while the store is open.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("data")));
        m_path = m_dir.filePath(QStringLiteral("data/presetdata.cds"));
        OpenedStore opened = OpenStore(m_path);
        ASSERT_TRUE(opened.store) << opened.errorText.toStdString();
        m_store = std::move(opened.store);
    }

    // The old store is released before the file is opened again; an empty keptAsideFileName shows
    // the file opened without being set aside.
    void reopen() {
        m_store.reset();
        OpenedStore opened = OpenStore(m_path);
        ASSERT_TRUE(opened.store) << opened.errorText.toStdString();
        ASSERT_TRUE(opened.keptAsideFileName.isEmpty());
        m_store = std::move(opened.store);
    }

    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<PresetStore> m_store;
};

TEST_F(PresetStoreTest, FirstStartLeavesAnEmptyIndexedTableOnDisk) {
    ASSERT_TRUE(QFile::exists(m_path));
    RawDb raw(m_path);
    QStringList expected{QStringLiteral("ID"), QStringLiteral("md5")};
    for (int n = 1; n <= 30; ++n)
        expected << QStringLiteral("preset%1").arg(n);
    for (int band = 0; band < 8; ++band)
        expected << QStringLiteral("eq%1").arg(band);
    expected << QStringLiteral("eqonoff") << QStringLiteral("pitch") << QStringLiteral("cents")
             << QStringLiteral("tempo");
    QStringList columns;
    // Each table_info row is joined with '|', and its second field is the column name; 44 columns
    // are expected in this order.
    for (const QString& row : raw.rows(QStringLiteral("PRAGMA table_info(presets)")))
        columns << row.section(QLatin1Char('|'), 1, 1);
    EXPECT_EQ(columns, expected);
    EXPECT_EQ(raw.value(QStringLiteral("SELECT count(*) FROM presets")), QStringLiteral("0"));
    // The md5 lookups go through an index.
    EXPECT_TRUE(
        raw.value(QStringLiteral("EXPLAIN QUERY PLAN SELECT * FROM presets WHERE md5 = 'x'"))
            .contains(QStringLiteral("USING INDEX")));
}

TEST_F(PresetStoreTest, NewRecordHoldsTheDefaults) {
    EXPECT_EQ(m_store->AddFileRecord(kAbc).status, Status::Written);

    const TextsResult presets = m_store->GetPresets(kAbc);
    EXPECT_FALSE(presets.failed());
    EXPECT_EQ(presets.texts, DefaultNames());
    // Eight bands at 10, then eqonoff, pitch and cents at 0; tempo is not among these texts.
    EXPECT_EQ(m_store->GetEQAndPitch(kAbc).texts,
              (QStringList{"10", "10", "10", "10", "10", "10", "10", "10", "0", "0", "0"}));

    RawDb raw(m_path);
    // The md5 text itself holds a '|', so this row reads as md5 3|352441C2 followed by tempo 0.
    EXPECT_EQ(raw.value(QStringLiteral("SELECT md5, tempo FROM presets")),
              QStringLiteral("3|352441C2|0"));
}

TEST_F(PresetStoreTest, ReadsForAFingerprintWithoutRecordAreEmpty) {
    ASSERT_EQ(m_store->AddFileRecord(kAbc).status, Status::Written);
    for (const TextsResult& result : {m_store->GetPresets(QStringLiteral("0|00000000")),
                                      m_store->GetEQAndPitch(QStringLiteral("0|00000000"))}) {
        // No record gives an empty list without failed(), so a missing record can be told from a
        // read error.
        EXPECT_TRUE(result.texts.isEmpty());
        EXPECT_FALSE(result.failed());
    }
}

TEST_F(PresetStoreTest, SecondAddOfTheSameFingerprintWritesNothing) {
    ASSERT_EQ(m_store->AddFileRecord(kAbc).status, Status::Written);
    ASSERT_EQ(m_store->StorePreset(kAbc, 1, QStringLiteral("Intro|00:00|00:10")).status,
              Status::Written);
    const test::FileState before = StateOf(m_path);

    // A fingerprint that already has a record returns Unchanged instead of adding a second one.
    EXPECT_EQ(m_store->AddFileRecord(kAbc).status, Status::Unchanged);

    // The file is as it was and no rollback journal remains, so nothing was written.
    EXPECT_TRUE(StateOf(m_path) == before);
    EXPECT_FALSE(QFile::exists(m_path + QStringLiteral("-journal")));
    EXPECT_EQ(RawDb(m_path).value(QStringLiteral("SELECT count(*) FROM presets")),
              QStringLiteral("1"));
    EXPECT_EQ(m_store->GetPresets(kAbc).texts.front(), QStringLiteral("Intro|00:00|00:10"));
}

TEST_F(PresetStoreTest, WritesAreCommittedAtOnceAndSurviveReopening) {
    ASSERT_EQ(m_store->AddFileRecord(kAbc).status, Status::Written);
    ASSERT_EQ(m_store->StorePreset(kAbc, 30, QStringLiteral("Chorus|00:12|00:40")).status,
              Status::Written);
    // StorePitch takes the pitch, then the cents.
    ASSERT_EQ(m_store->StorePitch(kAbc, QStringLiteral("-3"), QStringLiteral("-45")).status,
              Status::Written);
    // StoreEQ takes nine texts: the eight bands, then eqonoff.
    ASSERT_EQ(m_store
                  ->StoreEQ(kAbc, {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"),
                                   QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"),
                                   QStringLiteral("6"), QStringLiteral("19"), QStringLiteral("-1")})
                  .status,
              Status::Written);

    // Another connection sees every change while the store is still open: nothing waits for
    // the program's end.
    EXPECT_EQ(RawDb(m_path).value(QStringLiteral("SELECT preset30, pitch, cents, eq7, eqonoff "
                                                 "FROM presets")),
              QStringLiteral("Chorus|00:12|00:40|-3|-45|19|-1"));

    reopen();
    QStringList presets = DefaultNames();
    // Index 29 is preset 30.
    presets[29] = QStringLiteral("Chorus|00:12|00:40");
    EXPECT_EQ(m_store->GetPresets(kAbc).texts, presets);
    // The band texts come first, then pitch -3 and cents -45.
    EXPECT_EQ(m_store->GetEQAndPitch(kAbc).texts,
              (QStringList{"0", "1", "2", "3", "4", "5", "6", "19", "-1", "-3", "-45"}));
}

// The three writers change a record only when exactly one has the fingerprint.
TEST_F(PresetStoreTest, WritersNeedExactlyOneRecord) {
    ASSERT_EQ(m_store->AddFileRecord(kAbc).status, Status::Written);
    // This key gets two records: one from AddFileRecord and one inserted raw below.
    const QString twice = QStringLiteral("7|DEADBEEF");
    ASSERT_EQ(m_store->AddFileRecord(twice).status, Status::Written);
    RawDb(m_path).exec(QStringLiteral("INSERT INTO presets (md5, preset1, pitch, eq0) "
                                      "VALUES ('7|DEADBEEF', 'Second', '5', '3')"));
    const QString none = QStringLiteral("1|00000001");

    using Writer = std::function<StoreResult(const QString&)>;
    const std::pair<const char*, Writer> writers[] = {
        {"StorePreset",
         [&](const QString& fp) { return m_store->StorePreset(fp, 1, QStringLiteral("X")); }},
        {"StorePitch",
         [&](const QString& fp) {
             return m_store->StorePitch(fp, QStringLiteral("2"), QStringLiteral("50"));
         }},
        {"StoreEQ",
         [&](const QString& fp) {
             std::array<QString, 9> texts;
             texts.fill(QStringLiteral("1"));
             return m_store->StoreEQ(fp, texts);
         }},
    };
    const QStringList allRecords = QStringList{QStringLiteral("SELECT * FROM presets ORDER BY ID")};
    for (const auto& [name, write] : writers) {
        SCOPED_TRACE(name);
        const test::FileState before = StateOf(m_path);
        const QStringList recordsBefore = RawDb(m_path).rows(allRecords.front());
        // Both zero and two matching records give Unchanged, and neither the file nor any record
        // changes.
        EXPECT_EQ(write(none).status, Status::Unchanged);
        EXPECT_EQ(write(twice).status, Status::Unchanged);
        EXPECT_TRUE(StateOf(m_path) == before);
        EXPECT_EQ(RawDb(m_path).rows(allRecords.front()), recordsBefore);
        // Only the single record of kAbc lets the write through.
        EXPECT_EQ(write(kAbc).status, Status::Written);
    }
    // Each writer's change landed on kAbc's record: preset1 X, pitch 2, cents 50, eq0 1.
    EXPECT_EQ(RawDb(m_path).value(QStringLiteral("SELECT preset1, pitch, cents, eq0 FROM presets "
                                                 "WHERE md5 = '3|352441C2'")),
              QStringLiteral("X|2|50|1"));
}

TEST_F(PresetStoreTest, ReadsTakeTheFirstOfSeveralRecords) {
    ASSERT_EQ(m_store->AddFileRecord(kAbc).status, Status::Written);
    RawDb raw(m_path);
    // A later duplicate, and one with a lower ID, which is therefore the first.
    raw.exec(QStringLiteral("INSERT INTO presets (ID, md5, preset1, cents) "
                            "VALUES (100, '3|352441C2', 'Later', '10')"));
    // The raw record has ID 100, above the one AddFileRecord made, so the original is still the
    // first read.
    EXPECT_EQ(m_store->GetPresets(kAbc).texts.front(), QStringLiteral("Preset 1"));
    // With ID 0 the raw record becomes the lowest and is the one read.
    raw.exec(QStringLiteral("UPDATE presets SET ID = 0 WHERE preset1 = 'Later'"));
    EXPECT_EQ(m_store->GetPresets(kAbc).texts.front(), QStringLiteral("Later"));
    // Index 10 is cents, which the raw record set to 10.
    EXPECT_EQ(m_store->GetEQAndPitch(kAbc).texts.at(10), QStringLiteral("10"));
    // A field the store never leaves empty reads as an empty text when NULL.
    EXPECT_EQ(m_store->GetPresets(kAbc).texts.at(1), QString());
}

TEST_F(PresetStoreTest, TextsAreCutToTheirFieldLengthsWhenWritten) {
    // 38 characters plus the 12 of |01:05|01:32 fill the 50-character preset field exactly.
    const QString name38 = QString(38, QLatin1Char('N'));
    const QString longKey = QString(300, QLatin1Char('7'));
    ASSERT_EQ(m_store->AddFileRecord(kAbc).status, Status::Written);
    ASSERT_EQ(m_store->AddFileRecord(longKey).status, Status::Written);

    struct Case {
        QString written;
        QString readBack;
    };
    const QString astral = QString::fromUtf8("\xF0\x9D\x84\x9E"); // one character, two UTF-16 units
    // Worked cases: 39 + 12 = 51 characters lose the last one, so 01:32 reads 01:3. 60 é read back
    // as 50, so the limit counts characters, not UTF-8 bytes. 51 astral characters read back as
    // 50, each kept whole.
    const Case cases[] = {
        {name38 + QStringLiteral("|01:05|01:32"), name38 + QStringLiteral("|01:05|01:32")},
        {QString(39, QLatin1Char('N')) + QStringLiteral("|01:05|01:32"),
         QString(39, QLatin1Char('N')) + QStringLiteral("|01:05|01:3")},
        {QString(60, QChar(0x00E9)), QString(50, QChar(0x00E9))},
        {astral.repeated(51), astral.repeated(50)},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(m_store->StorePreset(kAbc, 2, c.written).status, Status::Written);
        EXPECT_EQ(m_store->GetPresets(kAbc).texts.at(1), c.readBack);
    }
    // The key is kept to 255 characters and a lookup by the full text finds it again.
    EXPECT_EQ(RawDb(m_path).value(QStringLiteral("SELECT max(length(md5)) FROM presets")),
              QStringLiteral("255"));
    // Looking up by the full 300-character key still finds the record, and a second add recognises
    // it, so keys are cut the same way on lookup.
    EXPECT_EQ(m_store->GetPresets(longKey).texts.size(), 30);
    EXPECT_EQ(m_store->AddFileRecord(longKey).status, Status::Unchanged);
}

// Quotes and SQL text in keys and values are stored and read back as written; the other record is
// untouched, and the table still holds two.
TEST_F(PresetStoreTest, QuotesAndSqlInValuesStayData) {
    const QString evilKey = QStringLiteral("1|x'); DROP TABLE presets; --");
    const QString evilPreset = QStringLiteral("a' OR '1'='1|00:01|00:02\"; DELETE FROM presets;");
    ASSERT_EQ(m_store->AddFileRecord(kAbc).status, Status::Written);
    ASSERT_EQ(m_store->AddFileRecord(evilKey).status, Status::Written);
    ASSERT_EQ(m_store->StorePreset(evilKey, 3, evilPreset).status, Status::Written);
    ASSERT_EQ(m_store->StorePitch(evilKey, QStringLiteral("1' --"), QStringLiteral("0")).status,
              Status::Written);

    EXPECT_EQ(m_store->GetPresets(evilKey).texts.at(2), evilPreset);
    EXPECT_EQ(m_store->GetEQAndPitch(evilKey).texts.at(9), QStringLiteral("1' --"));
    EXPECT_EQ(m_store->GetPresets(kAbc).texts, DefaultNames());
    EXPECT_EQ(RawDb(m_path).value(QStringLiteral("SELECT count(*) FROM presets")),
              QStringLiteral("2"));
}

TEST_F(PresetStoreTest, PresetNumbersOutsideOneToThirtyAreRefused) {
    ASSERT_EQ(m_store->AddFileRecord(kAbc).status, Status::Written);
    const test::FileState before = StateOf(m_path);
    // Preset numbers run from 1 to 30; 0, 31 and -1 fail with an error text and leave the file as
    // it was.
    for (int number : {0, 31, -1}) {
        const StoreResult result = m_store->StorePreset(kAbc, number, QStringLiteral("X"));
        EXPECT_TRUE(result.failed());
        EXPECT_FALSE(result.errorText.isEmpty());
    }
    EXPECT_TRUE(StateOf(m_path) == before);
}

// A write that fails must leave the file exactly as it was and the store usable once the cause
// is gone. Tests run as root, for whom permission bits stop nothing, so the failures are made in
// ways that hold for every user.
class FailingWriteTest : public PresetStoreTest {
protected:
    // Sets preset 1 to Old, breaks the surroundings and tries an update and a new record, then
    // mends. It checks that both failed naming the path and reason, that the bytes and old values
    // are unchanged with no new record, and that the same store then writes in a way that survives
    // reopening.
    void checkFailureKeepsTheOldFile(const std::function<void()>& breakIt,
                                     const std::function<void()>& mendIt, const char* reason) {
        ASSERT_EQ(m_store->AddFileRecord(kAbc).status, Status::Written);
        ASSERT_EQ(m_store->StorePreset(kAbc, 1, QStringLiteral("Old|00:01|00:02")).status,
                  Status::Written);
        const QByteArray before = test::ReadBytes(m_path);

        breakIt();
        const StoreResult preset = m_store->StorePreset(kAbc, 1, QStringLiteral("New|00:03|00:04"));
        // An insert as well as an update, so both kinds of write meet the failure.
        const StoreResult added = m_store->AddFileRecord(QStringLiteral("5|00000005"));
        // Mended before the checks, so the reads and the following write run without the cause.
        mendIt();

        for (const StoreResult& result : {preset, added}) {
            EXPECT_EQ(result.status, Status::Failed);
            EXPECT_TRUE(result.errorText.contains(m_path)) << result.errorText.toStdString();
            EXPECT_TRUE(result.errorText.contains(QLatin1String(reason), Qt::CaseInsensitive))
                << result.errorText.toStdString();
        }
        // Byte for byte as before: a failed write leaves nothing half-written in the file.
        EXPECT_EQ(test::ReadBytes(m_path), before);
        EXPECT_EQ(m_store->GetPresets(kAbc).texts.front(), QStringLiteral("Old|00:01|00:02"));
        EXPECT_TRUE(m_store->GetPresets(QStringLiteral("5|00000005")).texts.isEmpty());

        // Once the cause is gone the same store writes again.
        EXPECT_EQ(m_store->StorePreset(kAbc, 1, QStringLiteral("New|00:03|00:04")).status,
                  Status::Written);
        reopen();
        EXPECT_EQ(m_store->GetPresets(kAbc).texts.front(), QStringLiteral("New|00:03|00:04"));
    }
};

// The data folder disappears while the program runs (renamed, or a removable or network drive
// gone): the journal cannot be made beside the file, so SQLite refuses to write.
TEST_F(FailingWriteTest, DataFolderGoneWhileOpen) {
    // The reason checked for is readonly, the word SQLite's error text uses when it cannot write
    // here.
    const QString folder = m_dir.filePath(QStringLiteral("data"));
    const QString moved = m_dir.filePath(QStringLiteral("data-moved"));
    checkFailureKeepsTheOldFile([&] { ASSERT_TRUE(QDir().rename(folder, moved)); },
                                [&] { ASSERT_TRUE(QDir().rename(moved, folder)); }, "readonly");
}

// No room to write: a file-size limit makes every write past it fail with EFBIG, which SQLite
// meets exactly where a full disk would stop it (the journal or the database growing).
TEST_F(FailingWriteTest, NoRoomToWrite) {
    // The current limits are saved so that the mend step can put them back exactly.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    void (*savedHandler)(int) = SIG_DFL;
    checkFailureKeepsTheOldFile(
        [&] {
            savedHandler = std::signal(SIGXFSZ, SIG_IGN); // report EFBIG instead of ending
            rlimit tight = saved;
            // Any write that takes a file past 512 bytes now fails with EFBIG.
            tight.rlim_cur = 512;
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
        },
        [&] {
            // The limit is lifted before SIGXFSZ gets its old handler back, so no write can end
            // the process between the two steps.
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
            std::signal(SIGXFSZ, savedHandler);
        },
        "File too large");
}

} // namespace
} // namespace brivano::presets
