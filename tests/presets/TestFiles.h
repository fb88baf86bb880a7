// Small helpers shared by the preset tests: files written into a temporary folder and read back.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <gtest/gtest.h>

namespace brivano::presets::test {

inline void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

inline QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Deterministic bytes that differ from block to block, so a block read twice or skipped changes
// the CRC.
inline QByteArray PatternBytes(qsizetype size, std::uint32_t seed = 12345) {
    QByteArray bytes(size, Qt::Uninitialized);
    std::uint32_t state = seed;
    for (qsizetype i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        bytes[i] = static_cast<char>(state >> 24);
    }
    return bytes;
}

} // namespace brivano::presets::test
