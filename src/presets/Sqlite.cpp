/*
 * Thin owners around the SQLite C API. Connection holds the database handle, applies restrictive
 * settings and limits when it opens, and keeps the last error as text. Statement prepares, binds,
 * steps and reads one statement, and Transaction sends BEGIN and rolls back on destruction unless
 * commit succeeded. Every exec, prepare and step restarts a deadline of m_budget, and a progress
 * handler interrupts SQLite once that deadline passes.
 */
#include "presets/Sqlite.h"

#include <sqlite3.h>

namespace brivano::presets::sqlite {

void Connection::Closer::operator()(sqlite3* db) const {
    // Closing writes nothing: every change was committed when it was made.
    sqlite3_close_v2(db);
}

bool Connection::open(const QString& path, int flags) {
    m_db.reset();
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
    m_db.reset(db); // a failed open may still hand out a handle that must be closed
    if (rc != SQLITE_OK) {
        if (db != nullptr)
            captureError();
        else
            m_error = QString::fromUtf8(sqlite3_errstr(rc));
        m_db.reset();
        return false;
    }
    // Extended result codes let captureError recognise SQLITE_READONLY_DBMOVED.
    sqlite3_extended_result_codes(db, 1);
    if (!harden()) {
        m_db.reset();
        return false;
    }
    return true;
}

bool Connection::harden() {
    sqlite3* db = m_db.get();
    // Each setting is confirmed by reading it back: a library built without one must not leave
    // the program believing it is protected.
    struct Setting {
        int option;
        int wanted;
    };
    // These settings turn trusted schema off and defensive mode on, disable extension loading,
    // triggers and views, and refuse double-quoted string literals in DDL and DML.
    constexpr Setting kSettings[] = {
        {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
        {SQLITE_DBCONFIG_DEFENSIVE, 1},
        {SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0},
        {SQLITE_DBCONFIG_ENABLE_TRIGGER, 0},
        {SQLITE_DBCONFIG_ENABLE_VIEW, 0},
        {SQLITE_DBCONFIG_DQS_DDL, 0},
        {SQLITE_DBCONFIG_DQS_DML, 0},
    };
    for (const Setting& setting : kSettings) {
        int now = -1;
        if (sqlite3_db_config(db, setting.option, setting.wanted, &now) != SQLITE_OK ||
            now != setting.wanted) {
            m_error = QStringLiteral("The SQLite library cannot be set up safely (option %1).")
                          .arg(setting.option);
            return false;
        }
    }
    // kMaxValueBytes caps both a stored value and an SQL text, and no database may be attached.
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, kMaxValueBytes);
    sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, kMaxValueBytes);
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
    sqlite3_limit(db, SQLITE_LIMIT_TRIGGER_DEPTH, 0);
    // Checked every thousand virtual-machine steps: a few microseconds apart.
    sqlite3_progress_handler(db, 1000, &Connection::OnProgress, this);
    return true;
}

int Connection::OnProgress(void* connection) {
    // A nonzero return makes SQLite stop the running operation with SQLITE_INTERRUPT. The
    // Connection itself is the user pointer, so the handle must not outlive it.
    const auto* self = static_cast<Connection*>(connection);
    return std::chrono::steady_clock::now() > self->m_deadline ? 1 : 0;
}

void Connection::startClock() {
    // Each operation gets the whole budget from the moment it starts, not whatever an earlier
    // operation left over.
    m_deadline = std::chrono::steady_clock::now() + m_budget;
}

bool Connection::exec(const char* sql) {
    startClock();
    if (sqlite3_exec(m_db.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        captureError();
        return false;
    }
    return true;
}

void Connection::captureError() {
    m_error = QString::fromUtf8(sqlite3_errmsg(m_db.get()));
    // An interrupt raised by the progress handler is explained with the budget in milliseconds.
    if (sqlite3_errcode(m_db.get()) == SQLITE_INTERRUPT)
        m_error += QStringLiteral(": the file kept the program busy for more than %1 ms")
                       .arg(m_budget.count());
    if (sqlite3_extended_errcode(m_db.get()) == SQLITE_READONLY_DBMOVED)
        m_error += QStringLiteral(": the file was moved or deleted while the program ran");
    const int systemError = sqlite3_system_errno(m_db.get());
    if (systemError != 0) {
        const QString systemText = qt_error_string(systemError);
        // The system text is added only when the message does not already contain it, so it never
        // appears twice.
        if (!m_error.contains(systemText, Qt::CaseInsensitive))
            m_error += QStringLiteral(" (%1)").arg(systemText);
    }
}

void Statement::Finalizer::operator()(sqlite3_stmt* stmt) const {
    sqlite3_finalize(stmt);
}

Statement::Statement(Connection& connection, const QString& sql) : m_connection(connection) {
    sqlite3_stmt* stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    connection.startClock(); // preparing may read and parse the schema
    if (sqlite3_prepare_v2(connection.handle(), utf8.constData(), static_cast<int>(utf8.size()),
                           &stmt, nullptr) != SQLITE_OK) {
        // On failure m_stmt stays empty and the error is kept in the connection; finalizing a null
        // statement does nothing.
        connection.captureError();
        sqlite3_finalize(stmt);
        return;
    }
    m_stmt.reset(stmt);
}

bool Statement::bind(int index, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, because utf8 is gone once bind returns.
    // Parameter indexes count from 1.
    if (sqlite3_bind_text(m_stmt.get(), index, utf8.constData(), static_cast<int>(utf8.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK) {
        m_connection.captureError();
        return false;
    }
    return true;
}

bool Statement::bind(int index, std::int64_t value) {
    if (sqlite3_bind_int64(m_stmt.get(), index, value) != SQLITE_OK) {
        m_connection.captureError();
        return false;
    }
    return true;
}

Statement::Step Statement::step() {
    m_connection.startClock();
    switch (sqlite3_step(m_stmt.get())) {
    case SQLITE_ROW:
        return Step::Row;
    case SQLITE_DONE:
        return Step::Done;
    default:
        m_connection.captureError();
        return Step::Error;
    }
}

QString Statement::columnText(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt.get(), column));
    // A NULL value gives a null pointer and so an empty string. The length comes from
    // sqlite3_column_bytes rather than from a terminator.
    if (text == nullptr)
        return QString();
    return QString::fromUtf8(text, sqlite3_column_bytes(m_stmt.get(), column));
}

std::int64_t Statement::columnInt(int column) const {
    // A NULL column reads as 0, which stampIdentity takes to mean no identity.
    return sqlite3_column_int64(m_stmt.get(), column);
}

Transaction::Transaction(Connection& connection) : m_connection(connection) {
    // m_active is true only when BEGIN succeeded; after a failed BEGIN there is nothing to roll
    // back or commit.
    m_active = connection.exec("BEGIN");
}

Transaction::~Transaction() {
    if (m_active) {
        // A failed statement may already have ended the transaction; then there is nothing to
        // roll back and the error of ROLLBACK itself is of no interest.
        if (sqlite3_get_autocommit(m_connection.handle()) == 0)
            sqlite3_exec(m_connection.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

bool Transaction::commit() {
    if (!m_active)
        return false;
    if (!m_connection.exec("COMMIT"))
        return false; // the destructor rolls back what is left
    m_active = false;
    return true;
}

} // namespace brivano::presets::sqlite
