// The checks an existing store file passes before the program uses it: SQLite's full integrity
// check, a schema of exactly the program's own objects, and records no larger than the program
// could ever have written. They only read; a file that fails one is left exactly as it was.
#pragma once

#include "presets/Sqlite.h"

#include <QString>
#include <chrono>

namespace brivano::presets {

// Longest a record may be, in characters over all its fields: far above the program's own
// (43 fields of at most 255 characters), far below the value limit of the connection, so every
// record of an accepted store can be read and written again.
constexpr qint64 kMaxRecordCharacters = 64 * 1024;

// How long the checks of one statement may take at start-up: the full check of a store of ten
// thousand records takes about a tenth of a second on a busy machine.
constexpr std::chrono::milliseconds kStartupCheckBudget{10000};

struct StoreCheck {
    enum class Verdict {
        Sound, // the store as the program wrote it (perhaps without its index)
        Empty, // a database without any object: it becomes the store
        Unusable,
    };
    Verdict verdict = Verdict::Unusable;
    QString reason; // for Unusable: what is wrong, for the user
    bool hasIndex = false;
};

// Runs the checks on an open connection. Leaves the connection's statement budget at its default.
StoreCheck CheckStore(sqlite::Connection& db);

} // namespace brivano::presets
