/*
 * Builds a large preset store quickly. The store's own OpenStore and AddFileRecord write one real
 * record, then raw SQLite copies that row once for each further key, all in a single transaction.
 * KeyOf gives every record its own fingerprint text.
 */
#include "BigStoreFile.h"

#include "presets/StoreStartup.h"

#include <QStringList>
#include <sqlite3.h>

namespace brivano::bench {

using namespace brivano::presets;

// The decimal part keeps seven digits for any i below 6,000,000. The product wraps modulo 2^32 and
// is padded to eight hex digits, so i = 0 gives "4000000|00000000".
QString KeyOf(int i) {
    return QStringLiteral("%1|%2")
        .arg(4000000 + i)
        .arg(static_cast<uint>(i) * 2654435761u, 8, 16, QLatin1Char('0'))
        .toUpper();
}

bool WriteStoreOfRecords(const QString& path, int records) {
    {
        // The braces destroy the store before SQLite opens the same file.
        OpenedStore opened = OpenStore(path);
        if (!opened.store || opened.store->AddFileRecord(KeyOf(0)).failed())
            return false;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    const QString others = StoreColumns().mid(2).join(QStringLiteral(", "));
    QString sql = QStringLiteral("BEGIN;");
    // Starts at 1 because record 0 exists. Each statement copies row ID 1 under a new key, with
    // NULL in the first column and the columns after the first two of StoreColumns.
    for (int i = 1; i < records; ++i)
        sql += QStringLiteral("INSERT INTO presets SELECT NULL, '%1', %2 FROM presets WHERE "
                              "ID = 1;")
                   .arg(KeyOf(i), others);
    sql += QStringLiteral("COMMIT;");
    const bool ok =
        sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

} // namespace brivano::bench
