// The fingerprint of an audio file: its size in bytes and the CRC-32 of its content, as the text
// "<size>|<CRC as eight upper-case hex digits>" ("3|352441C2" for the bytes abc). Presets are kept
// under this text, so they follow a file that is renamed, moved or copied to another computer.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <stop_token>

class QIODevice;

namespace brivano::presets {

// Running CRC value before the first byte; the final CRC is its complement after the last byte.
constexpr std::uint32_t kCrcInitial = 0xFFFFFFFFu;

// Files are read in blocks of this size into one buffer reused for the whole file. Large blocks
// keep the per-call cost of read() and crc32() negligible; beyond 1 MiB a bigger block gains
// nothing and it stays small next to any audio file.
constexpr std::int64_t kFingerprintBlockSize = 1 << 20;

using CrcTableType = std::array<std::uint32_t, 256>;

// The table of the reflected CRC-32 (polynomial 0xEDB88320, as in IEEE 802.3 and zlib), built at
// compile time.
const CrcTableType& CrcTable();

// Folds `count` bytes into the running value one byte at a time through the table. A count of
// zero or less leaves the value unchanged. Files are folded with zlib (same result, several times
// faster); this stays as the reference the file path is checked against.
std::uint32_t CrcUpdate(const unsigned char* bytes, std::int64_t count, std::uint32_t running);

struct CrcResult {
    std::uint32_t running = kCrcInitial;
    std::uint64_t bytesRead = 0;
    bool cancelled = false;
    QString errorText; // empty on success
    bool ok() const { return errorText.isEmpty(); }
};

// Folds the whole remaining content of an open device into the running value, reading until the
// end. A read that fails part-way is an error: a CRC over part of the content would be the
// fingerprint of another file. `displayPath` names the file in the error text. A stop requested
// through `stop` ends the reading after the current block, with `cancelled` set.
CrcResult StreamCrc(QIODevice& file, std::uint32_t running, const QString& displayPath,
                    std::stop_token stop = {});

struct FingerprintResult {
    QString fingerprint;    // empty when errorText is set
    QString errorText;      // the system's message with the path, ready to show
    bool cancelled = false; // stopped on request before the end: neither a fingerprint nor an error
    bool ok() const { return errorText.isEmpty() && !cancelled; }
};

// Opens the file by its full path (any characters), reads all of it and closes it again, also on
// errors. Fails when the path is not a regular file (a folder, pipe or device), the file cannot
// be opened, a read fails, or the content read does not match the size taken at the start (the
// file changed while it was read).
// A stop requested through `stop` ends it between two blocks with `cancelled` set.
FingerprintResult FileFingerprint(const QString& path, std::stop_token stop = {});

// "<size>|<CRC>" as stored: size in decimal without leading zeros, CRC as eight upper-case digits.
QString FormatFingerprint(std::uint64_t size, std::uint32_t crc);

} // namespace brivano::presets
