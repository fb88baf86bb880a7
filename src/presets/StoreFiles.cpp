#include "presets/StoreFiles.h"

#include <QFile>
#include <QFileInfo>
#include <array>
#include <cstring>

namespace brivano::presets {
namespace {

// Layout of the database header and of the rollback journal, as SQLite's file format defines it.
constexpr char kDatabaseMagic[] = "SQLite format 3"; // with its terminating zero: 16 bytes
constexpr qint64 kDatabaseHeaderSize = 100;
constexpr int kPageSizeOffset = 16;
constexpr int kWriteVersionOffset = 18;
constexpr int kReadVersionOffset = 19;
constexpr int kChangeCounterOffset = 24;
constexpr int kApplicationIdOffset = 68;

constexpr std::array<unsigned char, 8> kJournalMagic = {0xd9, 0xd5, 0x05, 0xf9,
                                                        0x20, 0xa1, 0x63, 0xd7};
constexpr qint64 kJournalHeaderSize = 28;
constexpr std::uint32_t kRecordsToEndOfFile = 0xffffffffu; // a segment written without syncs

std::uint32_t BigEndian32(const unsigned char* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

bool IsPowerOfTwoIn(std::uint32_t value, std::uint32_t low, std::uint32_t high) {
    return value >= low && value <= high && (value & (value - 1)) == 0;
}

std::optional<DatabaseHeader> ParseDatabaseHeader(const unsigned char* bytes) {
    if (std::memcmp(bytes, kDatabaseMagic, sizeof kDatabaseMagic) != 0)
        return std::nullopt;
    DatabaseHeader header;
    const std::uint32_t stored =
        (std::uint32_t{bytes[kPageSizeOffset]} << 8) | bytes[kPageSizeOffset + 1];
    header.pageSize = stored == 1 ? 65536 : stored; // 65536 does not fit in the two bytes
    if (!IsPowerOfTwoIn(header.pageSize, 512, 65536))
        return std::nullopt;
    header.writeVersion = bytes[kWriteVersionOffset];
    header.readVersion = bytes[kReadVersionOffset];
    header.changeCounter = BigEndian32(bytes + kChangeCounterOffset);
    header.identity = BigEndian32(bytes + kApplicationIdOffset);
    return header;
}

bool ReadAt(QFile& file, qint64 offset, unsigned char* into, qint64 size) {
    return file.seek(offset) && file.read(reinterpret_cast<char*>(into), size) == size;
}

// SQLite's page checksum in the journal: the segment's nonce plus every 200th byte of the page,
// counted back from 200 bytes before its end.
std::uint32_t PageChecksum(std::uint32_t nonce, const QByteArray& page) {
    std::uint32_t sum = nonce;
    for (qsizetype i = page.size() - 200; i > 0; i -= 200)
        sum += static_cast<unsigned char>(page[i]);
    return sum;
}

struct JournalStart {
    std::uint32_t originalPages = 0; // the database's size before the change, in pages
    QByteArray firstPage;            // page 1 as it was before the change
};

// What the journal says of the database before the change; nothing when the journal is not well
// formed for `pageSize` or holds no intact copy of page 1. Walks the journal as SQLite plays it
// back: segments of a header and its records, each header on a sector boundary.
std::optional<JournalStart> ReadJournalStart(QFile& journal, std::uint32_t pageSize) {
    const qint64 size = journal.size();
    qint64 offset = 0;
    std::uint32_t sectorSize = 0;
    JournalStart start;
    while (offset + kJournalHeaderSize <= size) {
        std::array<unsigned char, kJournalHeaderSize> header{};
        if (!ReadAt(journal, offset, header.data(), kJournalHeaderSize) ||
            !std::equal(kJournalMagic.begin(), kJournalMagic.end(), header.begin()))
            return std::nullopt;
        std::uint32_t records = BigEndian32(&header[8]);
        const std::uint32_t nonce = BigEndian32(&header[12]);
        if (offset == 0) {
            start.originalPages = BigEndian32(&header[16]);
            sectorSize = BigEndian32(&header[20]);
        }
        if (!IsPowerOfTwoIn(sectorSize, 32, 65536) || BigEndian32(&header[24]) != pageSize)
            return std::nullopt;
        offset += sectorSize;
        const qint64 recordSize = qint64{pageSize} + 8;
        if (records == kRecordsToEndOfFile)
            records = static_cast<std::uint32_t>((size - offset) / recordSize);
        for (std::uint32_t r = 0; r < records && offset + recordSize <= size; ++r) {
            std::array<unsigned char, 4> pageNumber{};
            if (!ReadAt(journal, offset, pageNumber.data(), 4))
                return std::nullopt;
            if (BigEndian32(pageNumber.data()) == 1) {
                QByteArray page(pageSize, Qt::Uninitialized);
                std::array<unsigned char, 4> checksum{};
                if (!ReadAt(journal, offset + 4, reinterpret_cast<unsigned char*>(page.data()),
                            pageSize) ||
                    !ReadAt(journal, offset + 4 + pageSize, checksum.data(), 4) ||
                    PageChecksum(nonce, page) != BigEndian32(checksum.data()))
                    return std::nullopt; // SQLite stops its playback at a damaged record too
                start.firstPage = page;
                return start;
            }
            offset += recordSize;
        }
        offset = (offset + sectorSize - 1) / sectorSize * sectorSize;
    }
    return std::nullopt;
}

} // namespace

std::optional<DatabaseHeader> ReadDatabaseHeader(const QString& path) {
    QFile file(path);
    std::array<unsigned char, kDatabaseHeaderSize> bytes{};
    if (!file.open(QIODevice::ReadOnly) || !ReadAt(file, 0, bytes.data(), kDatabaseHeaderSize))
        return std::nullopt;
    return ParseDatabaseHeader(bytes.data());
}

bool JournalBelongsToStore(const QString& journalPath, const QString& storePath) {
    const std::optional<DatabaseHeader> store = ReadDatabaseHeader(storePath);
    QFile journal(journalPath);
    if (!store || !journal.open(QIODevice::ReadOnly))
        return false;
    const std::optional<JournalStart> start = ReadJournalStart(journal, store->pageSize);
    if (!start)
        return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(start->firstPage.constData());
    const std::optional<DatabaseHeader> before = ParseDatabaseHeader(bytes);
    if (!before || before->pageSize != store->pageSize)
        return false;
    // A store without an identity gets one with its first change; until then only the counter
    // and the length tell stores apart.
    if (before->identity != 0 && before->identity != store->identity)
        return false;
    // The program's changes only ever add pages: the store is at least as long as it was.
    if (QFileInfo(storePath).size() < qint64{start->originalPages} * store->pageSize)
        return false;
    // A commit raises the counter by one when it writes the first page.
    return store->changeCounter == before->changeCounter ||
           store->changeCounter == before->changeCounter + 1;
}

} // namespace brivano::presets
