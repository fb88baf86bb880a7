// A preset store of many records for benchmarks, made in seconds: one record written by the store
// itself, copied in a single transaction.
#pragma once

#include <QString>

namespace brivano::bench {

// The fingerprint of the i-th record.
QString KeyOf(int i);

// Writes a store of `records` records at `path` (which must not exist yet). False on any error.
bool WriteStoreOfRecords(const QString& path, int records);

} // namespace brivano::bench
