/*
 * Tests what OpenStore does with whatever sits at the store's path at start-up. A missing or empty
 * file becomes a fresh store, and a sound store is opened without being written. Anything unusable
 * is moved aside under kKeptName and a fresh store takes its place: damaged bytes, another
 * program's database, a store missing a column, or a folder. Each test seeds the StoreFolder
 * fixture's folder, calls OpenStore with the fixed kNow, and then checks both the OpenedStore
 * fields and the folder's entries. Those fields are store, keptAsideFileName, keptSideFileNames,
 * notice, damageReason and errorText.
 */
#include "presets/StoreStartup.h"
#include "presets/RawDb.h"
#include "presets/StoreFolder.h"
#include "presets/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace brivano::presets {
namespace {

using test::RawDb;
using test::ReadBytes;
using test::WriteBytes;
using Status = StoreResult::Status;

using test::kKeptName;
using test::kNow;

using StoreStartupTest = test::StoreFolder;

TEST_F(StoreStartupTest, MissingFileIsCreatedAtOnce) {
    // The file is absent, and OpenStore must make it; folderEntries then shows that nothing else,
    // such as a journal or a kept file, is left behind.
    OpenedStore opened = OpenStore(storePath(), kNow);
    ASSERT_TRUE(opened.store) << opened.errorText.toStdString();
    EXPECT_TRUE(opened.keptAsideFileName.isEmpty());
    EXPECT_TRUE(opened.notice.isEmpty());
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("presetdata.cds")});
    // The check reads through RawDb rather than the store, so it shows the presets table exists in
    // the file on disk, with no rows.
    EXPECT_EQ(RawDb(storePath()).value(QStringLiteral("SELECT count(*) FROM presets")),
              QStringLiteral("0"));
}

TEST_F(StoreStartupTest, SoundFileIsOpenedAsItIsWithoutWriting) {
    makeStore(3);
    // This state is compared only after the store is released, so anything done while the store is
    // open or as it closes would count as a write.
    const test::FileState before = test::StateOf(storePath());
    OpenedStore opened = OpenStore(storePath(), kNow);
    ASSERT_TRUE(opened.store) << opened.errorText.toStdString();
    EXPECT_TRUE(opened.keptAsideFileName.isEmpty());
    // The check reads back a value written by makeStore(3), so it proves the old content is in
    // use, not merely that opening succeeded.
    EXPECT_EQ(opened.store->GetPresets(QStringLiteral("2|0000ABCD")).texts.front(),
              QStringLiteral("Verse|00:10|00:20"));
    opened.store.reset();
    EXPECT_TRUE(test::StateOf(storePath()) == before);
}

// A database without any table (a file of zero bytes is one) holds nothing to keep: it simply
// gets the table.
TEST_F(StoreStartupTest, EmptyFileBecomesTheStore) {
    // A zero-byte file is what a crash right after creating the file would leave.
    WriteBytes(storePath(), QByteArray());
    OpenedStore opened = OpenStore(storePath(), kNow);
    ASSERT_TRUE(opened.store) << opened.errorText.toStdString();
    EXPECT_TRUE(opened.keptAsideFileName.isEmpty());
    // Status::Written shows that the table made in the empty file accepts a record.
    EXPECT_EQ(opened.store->AddFileRecord(QStringLiteral("3|352441C2")).status, Status::Written);
}

// Each case has a label for SCOPED_TRACE and a function that spoils, in place, the store at the
// path it is given.
struct Damage {
    const char* what;
    std::function<void(const QString& path)> apply;
};

// Every kind of unusable file is kept aside byte for byte and a fresh store takes its place.
TEST_F(StoreStartupTest, UnusableFileIsKeptAsideAndAFreshStoreStarts) {
    // Every case starts from a sound store of 60 records, so each one tests a single kind of
    // damage.
    const Damage damages[] = {
        {"text file", [](const QString& p) { WriteBytes(p, "these are not presets\n"); }},
        {"broken header",
         [](const QString& p) {
             QByteArray bytes = ReadBytes(p);
             // The first 16 bytes are the header string by which SQLite recognises its files. With
             // them gone, SQLite does not take the file for a database at all.
             bytes.replace(0, 16, QByteArray(16, 'X'));
             WriteBytes(p, bytes);
         }},
        {"pages overwritten",
         [](const QString& p) {
             QByteArray bytes = ReadBytes(p);
             // The file must span more than four pages of 4096 bytes, so that the overwritten
             // range of 8192 bytes from offset 8192 lies inside it.
             ASSERT_GT(bytes.size(), 4 * 4096);
             // The header stays intact, so the file still opens, but the third and fourth pages
             // now hold noise.
             bytes.replace(2 * 4096, 2 * 4096, test::PatternBytes(2 * 4096));
             WriteBytes(p, bytes);
         }},
        {"cut short",
         [](const QString& p) {
             QByteArray bytes = ReadBytes(p);
             // The header survives, but the later half of the pages is gone.
             WriteBytes(p, bytes.left(bytes.size() / 2));
         }},
        {"another program's database",
         [](const QString& p) {
             // The store is removed first, so the new file at the path holds only a notes table
             // and no presets table.
             ASSERT_TRUE(QFile::remove(p));
             RawDb other(p, RawDb::Mode::Create);
             other.exec(QStringLiteral("CREATE TABLE notes (id INTEGER, body TEXT)"));
             other.exec(QStringLiteral("INSERT INTO notes VALUES (1, 'keep me')"));
         }},
        {"store without a column",
         [](const QString& p) { RawDb(p).exec(QStringLiteral("ALTER TABLE presets DROP tempo")); }},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        // Emptying the folder before each case means the kept name of one case cannot clash with
        // the next case's.
        emptyFolder();
        makeStore(60);
        damage.apply(storePath());
        // These bytes are taken after the damage and before opening, as the reference the kept
        // file must match exactly.
        const QByteArray damaged = ReadBytes(storePath());

        OpenedStore opened = OpenStore(storePath(), kNow);

        ASSERT_TRUE(opened.store) << opened.errorText.toStdString();
        EXPECT_EQ(opened.keptAsideFileName, kKeptName);
        EXPECT_TRUE(opened.notice.contains(kKeptName));
        EXPECT_FALSE(opened.damageReason.isEmpty());
        EXPECT_EQ(ReadBytes(path(kKeptName)), damaged);
        // Nothing from the damaged file is carried into the fresh store.
        EXPECT_TRUE(opened.store->GetPresets(QStringLiteral("1|0000ABCD")).texts.isEmpty());
        EXPECT_EQ(opened.store->AddFileRecord(QStringLiteral("1|0000ABCD")).status,
                  Status::Written);
        // There are exactly two entries: the fresh store and the kept file, with no leftover
        // journal or copy.
        EXPECT_EQ(folderEntries(), (QStringList{QStringLiteral("presetdata.cds"), kKeptName}));
    }
}

// Something in the way that cannot be opened at all: a folder under the store's name. It is moved
// aside whole, with what it holds.
TEST_F(StoreStartupTest, FolderInThePlaceOfTheFileIsKeptAside) {
    // A folder at the path cannot be opened or replaced like a file.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("presetdata.cds")));
    WriteBytes(path(QStringLiteral("presetdata.cds/inside.txt")), "content");
    OpenedStore opened = OpenStore(storePath(), kNow);
    ASSERT_TRUE(opened.store) << opened.errorText.toStdString();
    EXPECT_EQ(opened.keptAsideFileName, kKeptName);
    // The folder's contents now sit under the kept name, which shows the folder was renamed rather
    // than recreated.
    EXPECT_EQ(ReadBytes(path(kKeptName + QStringLiteral("/inside.txt"))), QByteArray("content"));
    EXPECT_EQ(opened.store->AddFileRecord(QStringLiteral("3|352441C2")).status, Status::Written);
}

TEST_F(StoreStartupTest, KeptFilesAreNeverOverwritten) {
    // The name kKeptName-2 is free, but kKeptName-2-journal exists, and the expected kept name is
    // -3. A number is skipped whenever a side file already uses it, so the kept store never sits
    // beside a journal it did not write.
    WriteBytes(path(kKeptName), "first kept");
    WriteBytes(path(kKeptName + QStringLiteral("-2-journal")), "a journal of another kept file");
    WriteBytes(storePath(), "damaged store");

    OpenedStore opened = OpenStore(storePath(), kNow);

    ASSERT_TRUE(opened.store) << opened.errorText.toStdString();
    EXPECT_EQ(opened.keptAsideFileName, kKeptName + QStringLiteral("-3"));
    EXPECT_EQ(ReadBytes(path(kKeptName)), QByteArray("first kept"));
    EXPECT_EQ(ReadBytes(path(kKeptName + QStringLiteral("-2-journal"))),
              QByteArray("a journal of another kept file"));
    EXPECT_EQ(ReadBytes(path(kKeptName + QStringLiteral("-3"))), QByteArray("damaged store"));
}

// A rollback journal beside a file that cannot be opened cannot be told to be that file's own; the
// fresh store must neither take it for its own nor delete it.
TEST_F(StoreStartupTest, JournalBesideAnUnusableFileIsKeptAside) {
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("presetdata.cds")));
    // No file at the path can vouch for this journal, so it must not be matched to anything.
    WriteBytes(storePath() + QStringLiteral("-journal"), test::PatternBytes(4096));

    OpenedStore opened = OpenStore(storePath(), kNow);

    ASSERT_TRUE(opened.store) << opened.errorText.toStdString();
    // The journal is kept under a name of its own, built from the store's name, its suffix and an
    // .unmatched- mark, not under kKeptName.
    const QString keptJournal = QStringLiteral("presetdata.cds-journal.unmatched-20240102-030405");
    EXPECT_EQ(opened.keptSideFileNames, QStringList{keptJournal});
    // The notice must name both the moved folder and the kept journal, so the user can find each.
    EXPECT_TRUE(opened.notice.contains(keptJournal) && opened.notice.contains(kKeptName));
    EXPECT_EQ(ReadBytes(path(keptJournal)), test::PatternBytes(4096));
    // No journal may remain beside the fresh store, or SQLite could roll it into the new file.
    EXPECT_FALSE(QFile::exists(storePath() + QStringLiteral("-journal")));
    EXPECT_EQ(opened.store->AddFileRecord(QStringLiteral("3|352441C2")).status, Status::Written);
}

// When the damaged file cannot be moved (here its new name would be longer than a file name may
// be) nothing is touched and the caller is told; there is no store.
TEST_F(StoreStartupTest, FileThatCannotBeMovedStaysAndNoStoreIsMade) {
    // The name itself, 240 bytes, is within the usual limit of 255 bytes, so the damaged file can
    // be written here; only the longer kept name fails.
    const QString longPath = path(QString(240, QLatin1Char('p')));
    WriteBytes(longPath, "damaged store");
    OpenedStore opened = OpenStore(longPath, kNow);
    EXPECT_FALSE(opened.store);
    EXPECT_TRUE(opened.keptAsideFileName.isEmpty());
    EXPECT_TRUE(opened.errorText.contains(QStringLiteral("could not be kept aside")))
        << opened.errorText.toStdString();
    EXPECT_EQ(ReadBytes(longPath), QByteArray("damaged store"));
    // The single entry is the damaged file: no fresh store and no partial copy were made.
    EXPECT_EQ(folderEntries().size(), 1);
}

TEST_F(StoreStartupTest, StoreInAFolderWithAnyCharacters) {
    // The folder names hold Cyrillic and CJK letters and spaces, so the path must reach the store
    // without loss.
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("Документы 文档/KELDORA/Brivano")));
    const QString file = path(QStringLiteral("Документы 文档/KELDORA/Brivano/presetdata.cds"));
    {
        OpenedStore opened = OpenStore(file, kNow);
        ASSERT_TRUE(opened.store) << opened.errorText.toStdString();
        ASSERT_EQ(opened.store->AddFileRecord(QStringLiteral("3|352441C2")).status,
                  Status::Written);
    }
    OpenedStore reopened = OpenStore(file, kNow);
    ASSERT_TRUE(reopened.store);
    // After reopening, the record added by AddFileRecord comes back with 30 texts, which shows the
    // write reached the file under this path.
    EXPECT_EQ(reopened.store->GetPresets(QStringLiteral("3|352441C2")).texts.size(), 30);
}

} // namespace
} // namespace brivano::presets
