// Thin RAII owners for SQLite connections, statements and transactions, with error texts that
// carry both SQLite's message and the system's.
#pragma once

#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace brivano::presets::sqlite {

// Longest a single step of a statement may run before it is interrupted, so that no file can keep
// the program busy: every operation on a sound store takes well under a millisecond.
constexpr std::chrono::milliseconds kDefaultStatementBudget{1000};

// Longest value or record SQLite reads or makes on a connection, in bytes. Every value the program
// writes is a few hundred bytes; a file that holds more fails the read instead of taking memory.
constexpr int kMaxValueBytes = 1 << 20;

class Connection {
public:
    Connection() = default;
    // SQLite holds the connection's address for the progress handler: it never moves.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens `path` with sqlite3_open_v2 flags, hardened against what a file brought in from
    // elsewhere may hold: no trigger or view runs, the schema is not trusted to call functions,
    // the schema cannot be written through SQL, no extension loads, values are limited to
    // kMaxValueBytes and each step of a statement to the statement budget. Opening reads nothing
    // from the file. On failure the connection stays closed and errorText() tells why.
    bool open(const QString& path, int flags);
    bool isOpen() const { return m_db != nullptr; }
    sqlite3* handle() const { return m_db.get(); }

    // Runs SQL without values (schema, pragmas); never pass user data through here.
    bool exec(const char* sql);

    // How long one step may run from now on; a longer one ends with an "interrupted" error.
    void setStatementBudget(std::chrono::milliseconds budget) { m_budget = budget; }
    // Starts the clock of the statement budget; Statement and exec call it before each step.
    void startClock();

    // SQLite's message of the last failure on this connection, followed by the system's message
    // when an operating-system call was behind it.
    QString errorText() const { return m_error; }
    void captureError();

private:
    struct Closer {
        void operator()(sqlite3* db) const;
    };
    bool harden();
    static int OnProgress(void* connection);

    std::unique_ptr<sqlite3, Closer> m_db;
    QString m_error;
    std::chrono::milliseconds m_budget = kDefaultStatementBudget;
    std::chrono::steady_clock::time_point m_deadline = std::chrono::steady_clock::time_point::max();
};

class Statement {
public:
    enum class Step { Row, Done, Error };

    // Prepares `sql`; check ok() before use. Errors go to the connection's errorText().
    Statement(Connection& connection, const QString& sql);
    bool ok() const { return m_stmt != nullptr; }

    // Parameters are 1-based, as in SQLite.
    bool bind(int index, const QString& text);
    bool bind(int index, std::int64_t value);
    Step step();
    // NULL reads as an empty text.
    QString columnText(int column) const;
    std::int64_t columnInt(int column) const;

private:
    struct Finalizer {
        void operator()(sqlite3_stmt* stmt) const;
    };
    Connection& m_connection;
    std::unique_ptr<sqlite3_stmt, Finalizer> m_stmt;
};

// BEGIN on construction (deferred: a transaction that only reads never writes the file);
// ROLLBACK on destruction unless commit() succeeded.
class Transaction {
public:
    explicit Transaction(Connection& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool begun() const { return m_active; }
    bool commit();

private:
    Connection& m_connection;
    bool m_active = false;
};

} // namespace brivano::presets::sqlite
