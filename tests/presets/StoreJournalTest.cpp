// A rollback journal found beside the store at start-up: the store's own is rolled back, any other
// is kept aside before the store is opened, so that no other database's pages reach the store.
#include "presets/RawDb.h"
#include "presets/StoreFolder.h"
#include "presets/StoreStartup.h"
#include "presets/TestFiles.h"

#include <functional>

namespace brivano::presets {
namespace {

using test::kNow;
using test::RawDb;
using test::ReadBytes;
using test::StateOf;
using test::WriteBytes;

const QString kKeptJournal = QStringLiteral("presetdata.cds-journal.unmatched-20240102-030405");
const QString kKeptLog = QStringLiteral("presetdata.cds-wal.unmatched-20240102-030405");

class StoreJournalTest : public test::StoreFolder {
public:
    QString work(const QString& name) const { return m_work.filePath(name); }

    // Copies of the database at `source` and of its journal, taken while `change` is under way and
    // has already written part of the database: what a crash leaves behind. A cache of one page
    // makes SQLite write changed pages to the database before the commit.
    static void crashCopy(const QString& source, const QString& change, const QString& dbCopy,
                          const QString& journalCopy) {
        const QByteArray before = ReadBytes(source);
        RawDb raw(source);
        raw.exec(QStringLiteral("PRAGMA cache_size=1"));
        raw.exec(QStringLiteral("BEGIN"));
        raw.exec(change);
        ASSERT_TRUE(QFile::exists(source + QStringLiteral("-journal")));
        ASSERT_NE(ReadBytes(source), before) << "the change must have reached the database";
        ASSERT_TRUE(QFile::copy(source, dbCopy));
        ASSERT_TRUE(QFile::copy(source + QStringLiteral("-journal"), journalCopy));
        raw.exec(QStringLiteral("ROLLBACK"));
    }

    // A store of `records` records in the work folder and a crash copy of it in the middle of
    // renaming every record's second preset. Stores made by earlier versions have no identity.
    enum Identity { WithIdentity, WithoutIdentity };
    void crashedStore(const QString& name, int records, Identity identity = WithIdentity) {
        makeStoreAt(work(name), records);
        if (identity == WithoutIdentity)
            RawDb(work(name)).exec(QStringLiteral("PRAGMA application_id = 0"));
        crashCopy(work(name),
                  QStringLiteral("UPDATE presets SET preset2 = 'Changed ' || hex(randomblob(500))"),
                  work(name + QStringLiteral(".crashed")),
                  work(name + QStringLiteral(".crashed-journal")));
    }

    // Another program's database of `pageSize` bytes a page, crashed the same way.
    void crashedOtherDatabase(int pageSize) {
        const QString file = work(QStringLiteral("notes.db"));
        {
            RawDb raw(file, RawDb::Mode::Create);
            raw.exec(QStringLiteral("PRAGMA page_size=%1").arg(pageSize));
            raw.exec(QStringLiteral("CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT)"));
            raw.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM "
                                    "n WHERE i < 300) INSERT INTO notes SELECT i, hex(randomblob("
                                    "50)) FROM n"));
        }
        crashCopy(file, QStringLiteral("UPDATE notes SET body = hex(randomblob(80))"),
                  work(QStringLiteral("notes.crashed")),
                  work(QStringLiteral("notes.crashed-journal")));
    }

    static int records(PresetStore& store) {
        int found = 0;
        for (int i = 0; i < 400; ++i)
            found += store.GetPresets(QStringLiteral("%1|0000ABCD").arg(i)).texts.isEmpty() ? 0 : 1;
        return found;
    }

    void put(const QString& from, const QString& to) {
        ASSERT_TRUE(QFile::copy(from, to)) << to.toStdString();
    }

    QTemporaryDir m_work;
};

TEST_F(StoreJournalTest, OwnJournalIsRolledBackQuietly) {
    crashedStore(QStringLiteral("a.cds"), 120);
    put(work(QStringLiteral("a.cds.crashed")), storePath());
    put(work(QStringLiteral("a.cds.crashed-journal")), storePath() + QStringLiteral("-journal"));

    OpenedStore opened = OpenStore(storePath(), kNow);

    ASSERT_TRUE(opened.store) << opened.errorText.toStdString();
    EXPECT_TRUE(opened.notice.isEmpty()) << opened.notice.toStdString();
    EXPECT_TRUE(opened.keptAsideFileName.isEmpty());
    EXPECT_TRUE(opened.keptSideFileNames.isEmpty());
    EXPECT_EQ(records(*opened.store), 120);
    // Every record is as it was before the interrupted change.
    EXPECT_EQ(opened.store->GetPresets(QStringLiteral("77|0000ABCD")).texts.at(1),
              QStringLiteral("Preset 2"));
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("presetdata.cds")});
}

struct ForeignCase {
    const char* what;
    std::function<void(StoreJournalTest&)> arrange; // leaves the store and the file beside it
    QString sideFile;                               // the suffix of that file
    QString keptName;
    int storeRecords; // records of the store as it was put there; -1: no store
};

// Every journal or log that the store did not write is kept aside byte for byte before the store
// is opened; the store is neither changed nor kept aside, and the user is told where the file is.
TEST_F(StoreJournalTest, JournalOfAnotherDatabaseIsKeptAsideAndTheStoreLeftAlone) {
    const QString journal = QStringLiteral("-journal");
    const std::vector<ForeignCase> cases = {
        {"another store's journal beside the store",
         [](StoreJournalTest& t) {
             t.crashedStore(QStringLiteral("b.cds"), 40);
             t.makeStore(120);
             t.put(t.work(QStringLiteral("b.cds.crashed-journal")),
                   t.storePath() + QStringLiteral("-journal"));
         },
         journal, kKeptJournal, 120},
        {"the store replaced by another after a crash",
         [](StoreJournalTest& t) {
             t.crashedStore(QStringLiteral("a.cds"), 120);
             t.makeStoreAt(t.storePath(), 8);
             t.put(t.work(QStringLiteral("a.cds.crashed-journal")),
                   t.storePath() + QStringLiteral("-journal"));
         },
         journal, kKeptJournal, 8},
        {"a store made before stores had an identity, replaced after a crash",
         [](StoreJournalTest& t) {
             t.crashedStore(QStringLiteral("a.cds"), 120, WithoutIdentity);
             t.makeStoreAt(t.storePath(), 8);
             RawDb(t.storePath()).exec(QStringLiteral("PRAGMA application_id = 0"));
             t.put(t.work(QStringLiteral("a.cds.crashed-journal")),
                   t.storePath() + QStringLiteral("-journal"));
         },
         journal, kKeptJournal, 8},
        {"a copy of the same store, changed since, put over the crashed one",
         [](StoreJournalTest& t) {
             t.crashedStore(QStringLiteral("a.cds"), 120);
             {
                 OpenedStore elsewhere = OpenStore(t.work(QStringLiteral("a.cds")), kNow);
                 ASSERT_TRUE(elsewhere.store);
                 for (int n = 1; n <= 3; ++n)
                     ASSERT_FALSE(elsewhere.store
                                      ->StorePreset(QStringLiteral("5|0000ABCD"), n,
                                                    QStringLiteral("Bridge|00:0%1|00:20").arg(n))
                                      .failed());
             }
             t.put(t.work(QStringLiteral("a.cds")), t.storePath());
             t.put(t.work(QStringLiteral("a.cds.crashed-journal")),
                   t.storePath() + QStringLiteral("-journal"));
         },
         journal, kKeptJournal, 120},
        {"a journal of another program's database with another page size",
         [](StoreJournalTest& t) {
             t.crashedOtherDatabase(1024);
             t.makeStore(40);
             t.put(t.work(QStringLiteral("notes.crashed-journal")),
                   t.storePath() + QStringLiteral("-journal"));
         },
         journal, kKeptJournal, 40},
        {"a journal of another program's database with the same page size",
         [](StoreJournalTest& t) {
             t.crashedOtherDatabase(4096);
             t.makeStore(40);
             t.put(t.work(QStringLiteral("notes.crashed-journal")),
                   t.storePath() + QStringLiteral("-journal"));
         },
         journal, kKeptJournal, 40},
        {"a journal without its store",
         [](StoreJournalTest& t) {
             t.crashedStore(QStringLiteral("a.cds"), 40);
             t.put(t.work(QStringLiteral("a.cds.crashed-journal")),
                   t.storePath() + QStringLiteral("-journal"));
         },
         journal, kKeptJournal, -1},
        {"a write-ahead log, which the program never writes",
         [](StoreJournalTest& t) {
             t.makeStore(40);
             WriteBytes(t.storePath() + QStringLiteral("-wal"), test::PatternBytes(9000));
         },
         QStringLiteral("-wal"), kKeptLog, 40},
    };
    for (const ForeignCase& c : cases) {
        SCOPED_TRACE(c.what);
        emptyFolder();
        for (const QString& entry : QDir(m_work.path()).entryList(QDir::Files))
            ASSERT_TRUE(QFile::remove(work(entry)));
        c.arrange(*this);
        const QByteArray side = ReadBytes(storePath() + c.sideFile);
        const test::FileState store = StateOf(storePath());

        OpenedStore opened = OpenStore(storePath(), kNow);

        ASSERT_TRUE(opened.store) << opened.errorText.toStdString();
        EXPECT_EQ(opened.keptSideFileNames, QStringList{c.keptName});
        EXPECT_TRUE(opened.keptAsideFileName.isEmpty());
        EXPECT_TRUE(opened.notice.contains(c.keptName)) << opened.notice.toStdString();
        EXPECT_EQ(ReadBytes(path(c.keptName)), side);
        EXPECT_EQ(folderEntries(), (QStringList{QStringLiteral("presetdata.cds"), c.keptName}));
        EXPECT_EQ(records(*opened.store), std::max(c.storeRecords, 0));
        opened.store.reset();
        if (c.storeRecords >= 0) {
            EXPECT_TRUE(StateOf(storePath()) == store) << "the store was written";
        }
    }
}

// An empty journal (a crash before its first byte) has nothing to roll back and nothing to keep.
TEST_F(StoreJournalTest, EmptyJournalIsLeftToSqlite) {
    makeStore(10);
    WriteBytes(storePath() + QStringLiteral("-journal"), QByteArray());
    OpenedStore opened = OpenStore(storePath(), kNow);
    ASSERT_TRUE(opened.store) << opened.errorText.toStdString();
    EXPECT_TRUE(opened.notice.isEmpty());
    EXPECT_EQ(records(*opened.store), 10);
}

} // namespace
} // namespace brivano::presets
