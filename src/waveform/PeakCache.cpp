/*
 * Keeps one computed overview per audio file on disk so it need not be decoded again.
 * PeakCachePath, ReadPeakCache and WritePeakCache all apply the same fingerprint test, so a
 * fingerprint that cannot name a file is refused by each of them. WritePeakCache builds the whole
 * file in memory, stores the checksum last, and replaces the file in one atomic write.
 * ReadPeakCache loads the whole file and accepts it only if every header field and the checksum
 * match what the writer produces with these constants; any mismatch makes it return nothing.
 */
#include "waveform/PeakCache.h"

#include "common/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <cstring>
#include <zlib.h>

namespace brivano::waveform {

namespace {

constexpr char kMagic[8] = {'B', 'R', 'V', 'P', 'E', 'A', 'K', 'S'};
constexpr std::uint32_t kVersion = 1;
constexpr int kFingerprintBytes = 64;
// 8 magic + 4 version + 64 fingerprint + 8 frames + 4 frames per bucket + 4 count puts the
// checksum at byte 92, which makes the header 96 bytes.
constexpr int kChecksumOffset = 8 + 4 + kFingerprintBytes + 8 + 4 + 4;
constexpr int kHeaderBytes = kChecksumOffset + 4;
// A day of audio: anything longer in a header is damage, not a file.
constexpr std::int64_t kMostFrames = std::int64_t{24} * 3600 * 44100;

// Accepts 1 to 64 ASCII letters or digits only. Such a name has no separators or dots, so it can
// stand as a file name, and after toLatin1 it fits the fixed fingerprint field.
bool nameable(const QString& fingerprint) {
    if (fingerprint.isEmpty() || fingerprint.size() > kFingerprintBytes)
        return false;
    for (QChar c : fingerprint)
        if (!c.isLetterOrNumber() || c.unicode() > 0x7f)
            return false;
    return true;
}

// Writes the value's bytes in little-endian order whatever the host's order, so a cache file reads
// the same on any machine.
template <typename T> void put(QByteArray& out, T value) {
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

template <typename T> T get(const char* at) {
    return qFromLittleEndian<T>(at);
}

// Covers bytes 8 to 91 and every byte after the header, leaving out the magic and the checksum
// field itself. The field's contents therefore never affect the result. The caller must pass at
// least kHeaderBytes bytes.
std::uint32_t checksum(const QByteArray& data) {
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data.constData() + 8), kChecksumOffset - 8);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data.constData() + kHeaderBytes),
                static_cast<uInt>(data.size() - kHeaderBytes));
    return static_cast<std::uint32_t>(crc);
}

} // namespace

QString PeakCachePath(const QString& folder, const QString& fingerprint) {
    if (folder.isEmpty() || !nameable(fingerprint))
        return {};
    // The name is lowercased here, and both the reader and the writer lowercase the stored field,
    // so fingerprints that differ only in case share one file.
    return QDir(folder).filePath(fingerprint.toLower() + QStringLiteral(".peaks"));
}

std::optional<Overview> ReadPeakCache(const QString& path, const QString& fingerprint) {
    if (path.isEmpty() || !nameable(fingerprint))
        return std::nullopt;
    QFile file(path);
    // The largest file a valid header can describe, and a bit: a huge foreign file is not read.
    constexpr qint64 kMostBytes = kHeaderBytes + (kMostFrames / kFramesPerBucket + 1) * 4;
    if (!file.open(QIODevice::ReadOnly) || file.size() < kHeaderBytes || file.size() > kMostBytes)
        return std::nullopt;
    const QByteArray data = file.readAll();
    // Checked again on the bytes actually read, because the file can change between size() and
    // readAll().
    if (data.size() < kHeaderBytes || std::memcmp(data.constData(), kMagic, 8) != 0)
        return std::nullopt;
    const char* at = data.constData() + 8;
    QByteArray expected = fingerprint.toLower().toLatin1();
    // Padded with zeros the way the writer pads it, so the field can be compared as 64 raw bytes.
    expected.resize(kFingerprintBytes, '\0');
    const auto version = get<std::uint32_t>(at);
    const auto frames = get<std::int64_t>(at + 4 + kFingerprintBytes);
    const auto bucketFrames = get<std::uint32_t>(at + 4 + kFingerprintBytes + 8);
    const auto count = get<std::uint32_t>(at + 4 + kFingerprintBytes + 12);
    const auto stored = get<std::uint32_t>(data.constData() + kChecksumOffset);
    // The sizes must agree exactly. For example, 1000 frames need (1000 + 255) / 256 = 4 buckets,
    // so the only valid file length is 96 + 4 × 4 = 112 bytes.
    if (version != kVersion || std::memcmp(at + 4, expected.constData(), kFingerprintBytes) != 0 ||
        bucketFrames != kFramesPerBucket || frames < 0 || frames > kMostFrames ||
        count != BucketsForFrames(frames) ||
        data.size() != kHeaderBytes + static_cast<qint64>(count) * 4 || stored != checksum(data))
        return std::nullopt;

    Overview overview;
    overview.frames = frames;
    overview.peaks.resize(count);
    const char* pair = data.constData() + kHeaderBytes;
    for (PeakPair& p : overview.peaks) {
        p.min = get<std::int16_t>(pair);
        p.max = get<std::int16_t>(pair + 2);
        pair += 4;
    }
    return overview;
}

bool WritePeakCache(const QString& path, const QString& fingerprint, const Overview& overview) {
    // Refuses an overview whose bucket count does not fit its frame count, because the reader
    // would reject that file anyway.
    if (path.isEmpty() || !nameable(fingerprint) ||
        static_cast<std::int64_t>(overview.peaks.size()) != BucketsForFrames(overview.frames))
        return false;
    QByteArray data;
    data.reserve(kHeaderBytes + static_cast<qsizetype>(overview.peaks.size()) * 4);
    data.append(kMagic, 8);
    put<std::uint32_t>(data, kVersion);
    QByteArray name = fingerprint.toLower().toLatin1();
    name.resize(kFingerprintBytes, '\0');
    data.append(name);
    put<std::int64_t>(data, overview.frames);
    put<std::uint32_t>(data, kFramesPerBucket);
    put<std::uint32_t>(data, static_cast<std::uint32_t>(overview.peaks.size()));
    put<std::uint32_t>(data, 0); // the checksum, once the rest is there
    for (const PeakPair& p : overview.peaks) {
        put<std::int16_t>(data, p.min);
        put<std::int16_t>(data, p.max);
    }
    const std::uint32_t crc = checksum(data);
    // Fills the zero placeholder. This is only possible once the payload is appended, because the
    // checksum covers the payload.
    qToLittleEndian(crc, data.data() + kChecksumOffset);
    // Creates the parent folder first; the atomic write does not create it.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    return WriteFileAtomically(path, data);
}

} // namespace brivano::waveform
