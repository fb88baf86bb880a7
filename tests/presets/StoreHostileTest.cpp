// Stores that must not be used as they are: damage only the full check finds, a header that asks
// for another writer, and files from elsewhere that hold code (triggers, views) or objects and
// values the program never writes. Each is kept aside byte for byte, so nothing in it ran; and the
// connection itself refuses to run anything but the program's own statements.
#include "presets/RawDb.h"
#include "presets/Sqlite.h"
#include "presets/StoreFolder.h"
#include "presets/TestFiles.h"

#include <functional>

namespace brivano::presets {
namespace {

using test::kKeptName;
using test::kNow;
using test::RawDb;
using test::ReadBytes;
using test::WriteBytes;

using StoreHostileTest = test::StoreFolder;

// Flips the last letter of the fingerprint of record 39 in the table, not in its index: the pages
// stay well formed, so the quick check passes and only the comparison of index and table fails.
void ChangeFingerprintInTableOnly(const QString& file) {
    // SQLite numbers pages from 1, so with the 4096-byte pages assumed here the byte at offset
    // `at` lies on page at / 4096 + 1. For example, offset 8200 is on page 3.
    const int indexPage =
        RawDb(file)
            .value(QStringLiteral("SELECT rootpage FROM sqlite_schema WHERE name = "
                                  "'presets_md5'"))
            .toInt();
    QByteArray bytes = ReadBytes(file);
    const QByteArray key = "39|0000ABCD";
    qsizetype at = -1;
    // Each occurrence is tried in turn, starting one past the last. The loop stops at the first
    // one not on the index's root page; if none remains, `at` ends at -1 and the assertion below
    // fails.
    while ((at = bytes.indexOf(key, at + 1)) >= 0)
        if (at / 4096 + 1 != indexPage)
            break;
    ASSERT_GE(at, 0);
    // Only the last character changes and the length stays the same, so the record still decodes.
    bytes[at + key.size() - 1] = 'E';
    WriteBytes(file, bytes);
    // The quick check must still pass; otherwise the case would test plain damage rather than the
    // index mismatch that only the full check sees.
    ASSERT_EQ(RawDb(file).value(QStringLiteral("PRAGMA quick_check")), QStringLiteral("ok"));
}

// One way of spoiling a store: a label for the trace, the change made to the closed file, and a
// text the reason shown to the user must contain.
struct Hostile {
    const char* what;
    std::function<void(const QString& file)> apply;
    const char* reasonHas; // what the reason kept for the user names
};

TEST_F(StoreHostileTest, StoreThatMustNotBeUsedIsKeptAsideUntouched) {
    // Builds a case action that runs one SQL text, possibly holding several statements, on the
    // file through a raw connection.
    auto sql = [](const QString& statement) {
        return [statement](const QString& file) { RawDb(file).exec(statement); };
    };
    const std::vector<Hostile> cases = {
        {"a fingerprint changed in the table and not in its index", ChangeFingerprintInTableOnly,
         "missing from index presets_md5"},
        {"a header asking for a newer writer",
         [](const QString& file) {
             QByteArray bytes = ReadBytes(file);
             // Byte 18 of the SQLite file header is the file-format write version, and 3 lies
             // above the values SQLite defines.
             bytes[18] = 3;
             WriteBytes(file, bytes);
         },
         "another writer"},
        {"a trigger before each insert",
         sql("CREATE TRIGGER t BEFORE INSERT ON presets BEGIN UPDATE presets SET preset1 = "
             "'taken'; END"),
         "trigger \"t\""},
        {"a trigger after each insert",
         sql("CREATE TRIGGER t AFTER INSERT ON presets BEGIN DELETE FROM presets WHERE ID <> "
             "new.ID; END"),
         "trigger \"t\""},
        {"a trigger before each change",
         sql("CREATE TRIGGER t BEFORE UPDATE ON presets BEGIN SELECT RAISE(IGNORE); END"),
         "trigger \"t\""},
        {"a trigger after each change",
         sql("CREATE TRIGGER t AFTER UPDATE OF preset1 ON presets BEGIN UPDATE presets SET "
             "pitch = '11'; END"),
         "trigger \"t\""},
        {"a trigger on delete",
         sql("CREATE TRIGGER t AFTER DELETE ON presets BEGIN INSERT INTO presets (md5) VALUES "
             "(old.md5); END"),
         "trigger \"t\""},
        {"a recursive trigger",
         sql("CREATE TRIGGER t AFTER UPDATE ON presets BEGIN UPDATE presets SET cents = "
             "cents + 1 WHERE ID = new.ID; END"),
         "trigger \"t\""},
        {"a view in the place of the table, taking every change",
         sql("ALTER TABLE presets RENAME TO kept; CREATE VIEW presets AS SELECT * FROM kept; "
             "CREATE TRIGGER t INSTEAD OF UPDATE ON presets BEGIN SELECT 1; END"),
         "never makes"},
        {"a view beside the table", sql("CREATE VIEW everything AS SELECT * FROM presets"),
         "view \"everything\""},
        {"a table of another program", sql("CREATE TABLE notes (body TEXT)"), "table \"notes\""},
        {"an index of another program", sql("CREATE INDEX by_pitch ON presets (pitch)"),
         "index \"by_pitch\""},
        {"the index made unique",
         sql("DROP INDEX presets_md5; CREATE UNIQUE INDEX presets_md5 ON presets (md5)"),
         "index \"presets_md5\""},
        {"the fingerprint compared without case",
         sql("CREATE TABLE copy AS SELECT * FROM presets; DROP TABLE presets; " +
             CreateTableSql().replace(QStringLiteral("md5 TEXT"),
                                      QStringLiteral("md5 TEXT COLLATE NOCASE")) +
             "; INSERT INTO presets SELECT * FROM copy; DROP TABLE copy"),
         "table \"presets\""},
        {"a value of two megabytes",
         sql("UPDATE presets SET preset1 = hex(zeroblob(1000000)) WHERE ID = 7"), "too big"},
        {"a record of many long values",
         sql("UPDATE presets SET preset1 = hex(zeroblob(20000)), preset2 = hex(zeroblob(20000)) "
             "WHERE ID = 7"),
         "far longer"},
    };
    // Every case starts from an empty folder and a fresh store of 60 records. Record 39 therefore
    // exists for the fingerprint case and row 7 for the oversize ones, and nothing is left over
    // from the previous case.
    for (const Hostile& c : cases) {
        SCOPED_TRACE(c.what);
        emptyFolder();
        makeStore(60);
        c.apply(storePath());
        // The bytes are read after the change and before opening, so the comparison below shows
        // the kept copy is exactly what was found.
        const QByteArray hostile = ReadBytes(storePath());

        OpenedStore opened = OpenStore(storePath(), kNow);

        ASSERT_TRUE(opened.store) << opened.errorText.toStdString();
        // kNow fixes the time, so the kept-aside name is known in advance.
        EXPECT_EQ(opened.keptAsideFileName, kKeptName);
        EXPECT_TRUE(opened.notice.contains(kKeptName)) << opened.notice.toStdString();
        EXPECT_TRUE(opened.damageReason.contains(QLatin1String(c.reasonHas)))
            << opened.damageReason.toStdString();
        EXPECT_EQ(ReadBytes(path(kKeptName)), hostile);
        // Only the new store and the kept copy remain in the folder, hidden entries included.
        EXPECT_EQ(folderEntries(), (QStringList{QStringLiteral("presetdata.cds"), kKeptName}));
        // The replacement store is usable: a new record can be written to it.
        EXPECT_EQ(opened.store->AddFileRecord(QStringLiteral("1|0000ABCD")).status,
                  StoreResult::Status::Written);
    }
}

// The tables added since the preset table, with SQLite's own index for their key, are the
// program's own: a store holding them opens as it is.
TEST_F(StoreHostileTest, StoreWithTheNewerTablesIsUsed) {
    makeStore(5);
    RawDb(storePath()).exec(CreateExactLoopsTableSql());
    RawDb(storePath())
        .exec(QStringLiteral("INSERT INTO exactloops VALUES ('1|0000ABCD', 1, 10, 20)"));
    // An empty notice means nothing was kept aside, and the preset written by makeStore reads back
    // unchanged.
    OpenedStore opened = OpenStore(storePath(), kNow);
    ASSERT_TRUE(opened.store) << opened.errorText.toStdString();
    EXPECT_TRUE(opened.notice.isEmpty()) << opened.damageReason.toStdString();
    EXPECT_EQ(opened.store->GetPresets(QStringLiteral("1|0000ABCD")).texts.front(),
              QStringLiteral("Verse|00:10|00:20"));
}

class HardenedConnectionTest : public test::StoreFolder {
protected:
    // Each test gets a small store carrying a log table, a trigger that writes to it on every
    // update, and a view. The store is then opened through the program's own connection instead of
    // RawDb.
    void SetUp() override {
        makeStore(3);
        RawDb(storePath())
            .exec(QStringLiteral(
                "CREATE TABLE log (what TEXT); CREATE TRIGGER t AFTER UPDATE ON "
                "presets BEGIN INSERT INTO log VALUES ('ran'); END; CREATE VIEW v AS "
                "SELECT md5 FROM presets"));
        ASSERT_TRUE(m_db.open(storePath(), SQLITE_OPEN_READWRITE))
            << m_db.errorText().toStdString();
    }
    QString firstValue(const QString& sql) {
        sqlite::Statement query(m_db, sql);
        return query.ok() && query.step() == sqlite::Statement::Step::Row ? query.columnText(0)
                                                                          : QString();
    }
    sqlite::Connection m_db;
};

TEST_F(HardenedConnectionTest, TriggersAndViewsDoNotRun) {
    // The update itself succeeds, but the log stays empty, so the trigger did not fire.
    EXPECT_TRUE(m_db.exec("UPDATE presets SET pitch = '3'"));
    EXPECT_EQ(firstValue(QStringLiteral("SELECT count(*) FROM log")), QStringLiteral("0"));
    // The view cannot even be prepared.
    EXPECT_FALSE(sqlite::Statement(m_db, QStringLiteral("SELECT * FROM v")).ok());
}

TEST_F(HardenedConnectionTest, SchemaAndExtensionsAreOutOfReach) {
    // Turning on writable_schema is accepted, yet the schema table still cannot be edited.
    EXPECT_TRUE(m_db.exec("PRAGMA writable_schema = ON"));
    EXPECT_FALSE(m_db.exec("DELETE FROM sqlite_schema WHERE name = 't'"));
    // Loading an extension and attaching another database are refused as well.
    EXPECT_FALSE(m_db.exec("SELECT load_extension('libm')"));
    EXPECT_FALSE(m_db.exec("ATTACH DATABASE ':memory:' AS other"));
}

TEST_F(HardenedConnectionTest, ValuesBeyondTheLimitAreRefused) {
    // hex of a 600000-byte blob is a 1200000-character text, which is beyond the connection's
    // limit, so the update fails with a too-big error.
    EXPECT_FALSE(m_db.exec("UPDATE presets SET preset1 = hex(zeroblob(600000))"));
    EXPECT_TRUE(m_db.errorText().contains(QStringLiteral("too big")))
        << m_db.errorText().toStdString();
}

// A statement that would run for hours ends once its budget is spent.
TEST_F(HardenedConnectionTest, LongStatementIsInterrupted) {
    // A recursive count to 1e12 runs far past a 50 ms budget, so the step ends in an error whose
    // text names the budget.
    m_db.setStatementBudget(std::chrono::milliseconds(50));
    sqlite::Statement endless(m_db, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                                                   "SELECT i + 1 FROM n WHERE i < 1e12) SELECT "
                                                   "count(*) FROM n"));
    ASSERT_TRUE(endless.ok());
    EXPECT_EQ(endless.step(), sqlite::Statement::Step::Error);
    EXPECT_TRUE(m_db.errorText().contains(QStringLiteral("busy for more than 50 ms")))
        << m_db.errorText().toStdString();
}

} // namespace
} // namespace brivano::presets
