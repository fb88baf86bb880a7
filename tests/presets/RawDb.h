// Direct SQLite access for tests: looks at the store file the way another program would, and
// puts records in that the store itself never writes (duplicates).
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

namespace brivano::presets::test {

class RawDb {
public:
    enum class Mode { Existing, Create };
    explicit RawDb(const QString& path, Mode mode = Mode::Existing) {
        const int flags = SQLITE_OPEN_READWRITE | (mode == Mode::Create ? SQLITE_OPEN_CREATE : 0);
        EXPECT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags, nullptr), SQLITE_OK)
            << path.toStdString();
    }
    ~RawDb() { sqlite3_close_v2(m_db); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    void exec(const QString& sql) {
        char* error = nullptr;
        const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error);
        EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "") << " in " << sql.toStdString();
        sqlite3_free(error);
    }

    // Every row of a query, each row's columns joined with "|".
    QStringList rows(const QString& sql) {
        QStringList result;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sqlite3_errmsg(m_db) << " in " << sql.toStdString();
            return result;
        }
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            QStringList columns;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i)
                columns << QString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)));
            result << columns.join(QLatin1Char('|'));
        }
        sqlite3_finalize(stmt);
        return result;
    }

    QString value(const QString& sql) {
        const QStringList all = rows(sql);
        return all.isEmpty() ? QString() : all.front();
    }

private:
    sqlite3* m_db = nullptr;
};

// What tells whether a file was written: its bytes and its modification time to the nanosecond.
struct FileState {
    QByteArray bytes;
    timespec modified{};
    bool operator==(const FileState& other) const {
        return bytes == other.bytes && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec;
    }
};

inline FileState StateOf(const QString& path) {
    FileState state;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        state.bytes = file.readAll();
    struct stat info {};
    if (::stat(path.toUtf8().constData(), &info) == 0)
        state.modified = info.st_mtim;
    return state;
}

} // namespace brivano::presets::test
