// A temporary data folder for the store's start-up tests, with stores of a given size made in it
// and a way to see every file the folder holds.
#pragma once

#include "playlist/QtPrinters.h"
#include "presets/RawDb.h"
#include "presets/StoreStartup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

inline void PrintTo(const QStringList& texts, std::ostream* out) {
    *out << '"' << texts.join(QStringLiteral("\", \"")).toStdString() << '"';
}

namespace brivano::presets::test {

inline const QDateTime kNow(QDate(2024, 1, 2), QTime(3, 4, 5));
inline const QString kKeptName = QStringLiteral("presetdata.cds.damaged-20240102-030405");

class StoreFolder : public ::testing::Test {
public: // the tables of cases arrange the folder through these
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QString storePath() const { return path(QStringLiteral("presetdata.cds")); }

    // A store at `file` holding `records` records ("<n>|0000ABCD", preset 1 "Verse|00:10|00:20"),
    // closed again. The records go in through one transaction to keep the test quick.
    static void makeStoreAt(const QString& file, int records) {
        {
            OpenedStore opened = OpenStore(file, kNow);
            ASSERT_TRUE(opened.store);
            ASSERT_EQ(opened.store->AddFileRecord(QStringLiteral("0|0000ABCD")).status,
                      StoreResult::Status::Written);
            ASSERT_EQ(opened.store
                          ->StorePreset(QStringLiteral("0|0000ABCD"), 1,
                                        QStringLiteral("Verse|00:10|00:20"))
                          .status,
                      StoreResult::Status::Written);
        }
        RawDb raw(file);
        raw.exec(QStringLiteral("BEGIN"));
        for (int i = 1; i < records; ++i)
            raw.exec(QStringLiteral("INSERT INTO presets (md5, preset1, preset2, preset3, preset4, "
                                    "preset5, eq0, eqonoff, pitch, cents, tempo) SELECT "
                                    "'%1|0000ABCD', preset1, preset2, preset3, preset4, preset5, "
                                    "eq0, eqonoff, pitch, cents, tempo FROM presets WHERE ID = 1")
                         .arg(i));
        raw.exec(QStringLiteral("COMMIT"));
    }
    void makeStore(int records) { makeStoreAt(storePath(), records); }

    QStringList folderEntries() const {
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    void emptyFolder() const {
        for (const QString& entry : folderEntries())
            ASSERT_TRUE(QFileInfo(path(entry)).isDir() ? QDir(path(entry)).removeRecursively()
                                                       : QFile::remove(path(entry)));
    }

    QTemporaryDir m_dir;
};

} // namespace brivano::presets::test
