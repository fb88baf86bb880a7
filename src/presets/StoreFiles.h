// What the files of the store say about themselves before SQLite opens them: the database header
// (page size, format versions, change counter) and whether a rollback journal beside the store was
// written by this very store. SQLite rolls any journal it finds beside a database into it on the
// first read, whatever database wrote it, so this is decided by reading the bytes, never by
// opening the store.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace brivano::presets {

struct DatabaseHeader {
    std::uint32_t pageSize = 0;
    std::uint8_t writeVersion = 0; // 1 rollback journal, 2 write-ahead log, above: read-only
    std::uint8_t readVersion = 0;  // 1 rollback journal, 2 write-ahead log, above: unreadable
    std::uint32_t changeCounter = 0;
    // The store's own random number (SQLite's application id), given to a store when it is made or
    // at its first change; 0 in a store that has none yet. Copies of one store share it.
    std::uint32_t identity = 0;
};

// The header of the database file at `path`; nothing when the file is shorter than a header or
// does not begin like an SQLite database.
std::optional<DatabaseHeader> ReadDatabaseHeader(const QString& path);

// True when the rollback journal at `journalPath` is the one the database at `storePath` left
// behind: it is a well-formed journal with the store's page size, the store is at least as long
// as the journal says it was before the interrupted change, and the journal holds the store's
// first page as it was then, with the store's identity (or none yet) and a change counter that is
// the store's own or the one just before it (the change had already reached the first page). A
// journal without a copy of the first page is never taken for the store's own: each commit copies
// the first page into the journal before it touches the store, so the store is still whole without
// that journal.
bool JournalBelongsToStore(const QString& journalPath, const QString& storePath);

} // namespace brivano::presets
