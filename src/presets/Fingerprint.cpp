#include "presets/Fingerprint.h"

#include <QFile>
#include <QFileInfo>
#include <memory>
#include <zlib.h>

namespace brivano::presets {
namespace {

constexpr CrcTableType BuildCrcTable() {
    CrcTableType table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t value = n;
        for (int step = 0; step < 8; ++step)
            value = (value & 1u) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
        table[n] = value;
    }
    return table;
}

constexpr CrcTableType kCrcTable = BuildCrcTable();

QString ReadErrorText(const QString& path, const QString& reason) {
    return QStringLiteral("Cannot read file \"%1\". %2").arg(path, reason);
}

} // namespace

const CrcTableType& CrcTable() {
    return kCrcTable;
}

std::uint32_t CrcUpdate(const unsigned char* bytes, std::int64_t count, std::uint32_t running) {
    for (std::int64_t i = 0; i < count; ++i)
        running = kCrcTable[(running ^ bytes[i]) & 0xFFu] ^ (running >> 8);
    return running;
}

CrcResult StreamCrc(QIODevice& file, std::uint32_t running, const QString& displayPath,
                    std::stop_token stop) {
    CrcResult result;
    const auto buffer = std::make_unique_for_overwrite<unsigned char[]>(kFingerprintBlockSize);
    // zlib works on the finished CRC (complemented before and after each call); the running
    // value here is the register itself, so convert at the edges.
    uLong crc = ~running & 0xFFFFFFFFu;
    for (;;) {
        if (stop.stop_requested()) {
            result.cancelled = true;
            break;
        }
        const qint64 got = file.read(reinterpret_cast<char*>(buffer.get()), kFingerprintBlockSize);
        if (got < 0) {
            result.errorText = ReadErrorText(displayPath, file.errorString());
            break;
        }
        if (got == 0)
            break;
        crc = crc32_z(crc, buffer.get(), static_cast<z_size_t>(got));
        result.bytesRead += static_cast<std::uint64_t>(got);
    }
    result.running = ~static_cast<std::uint32_t>(crc);
    return result;
}

QString FormatFingerprint(std::uint64_t size, std::uint32_t crc) {
    return QStringLiteral("%1|%2").arg(size).arg(crc, 8, 16, QLatin1Char('0')).toUpper();
}

FingerprintResult FileFingerprint(const QString& path, std::stop_token stop) {
    FingerprintResult result;
    auto openError = [&](const QString& reason) {
        result.errorText = QStringLiteral("Cannot open file \"%1\". %2").arg(path, reason);
        return result;
    };
    // A pipe would block the window until some writer appeared, and a device such as /dev/zero
    // would never end; only regular files (also behind links) are read.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        return openError(info.isDir() ? QStringLiteral("It is a folder.")
                                      : QStringLiteral("It is not a regular file."));
    // Unbuffered: the blocks go straight from read() into our buffer, with no second copy.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return openError(file.errorString());
    const qint64 size = file.size();
    const CrcResult crc = StreamCrc(file, kCrcInitial, path, stop);
    if (crc.cancelled) {
        result.cancelled = true;
        return result;
    }
    if (!crc.ok()) {
        result.errorText = crc.errorText;
        return result;
    }
    if (size < 0 || crc.bytesRead != static_cast<std::uint64_t>(size)) {
        result.errorText = ReadErrorText(
            path, QStringLiteral("The file changed while it was read (%1 bytes expected, %2 read).")
                      .arg(size)
                      .arg(crc.bytesRead));
        return result;
    }
    result.fingerprint = FormatFingerprint(crc.bytesRead, ~crc.running);
    return result;
}

} // namespace brivano::presets
