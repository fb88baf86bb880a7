// The overview's cache file: what is written reads back the same; anything else reads as nothing.
#include "waveform/PeakCache.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace brivano::waveform;

namespace {

// A well-formed 32-character lower-case fingerprint; the tests also try its upper-case form and
// one other fingerprint against it.
const QString kFingerprint = QStringLiteral("0123456789abcdef0123456789abcdef");

// Ten full buckets plus 17 frames need 11 buckets, so the loop pushes exactly 11 pairs; pair i
// holds min -100·i-1 and max 300·i+7, e.g. i = 2 gives {-201, 607}, so no two buckets are alike.
Overview sampleOverview() {
    Overview overview;
    overview.frames = 10 * kFramesPerBucket + 17; // a partly filled last bucket
    for (int i = 0; i < 11; ++i)
        overview.peaks.push_back(
            {static_cast<std::int16_t>(-100 * i - 1), static_cast<std::int16_t>(300 * i + 7)});
    // Bucket 3 carries the int16 values used for full scale, so the round trip is checked at both
    // ends of the range.
    overview.peaks[3] = {-32767, 32767};
    return overview;
}

class PeakCacheTest : public ::testing::Test {
protected:
    QString path() const { return PeakCachePath(m_dir.path(), kFingerprint); }
    QByteArray bytes() const {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void setBytes(const QByteArray& data) {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(data);
    }
    // A new folder for each test, removed with the fixture, so the cache file at path() starts
    // absent in every test.
    QTemporaryDir m_dir;
};

TEST_F(PeakCacheTest, WhatIsWrittenReadsBackTheSame) {
    const Overview overview = sampleOverview();
    ASSERT_TRUE(WritePeakCache(path(), kFingerprint, overview));
    const auto read = ReadPeakCache(path(), kFingerprint);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->frames, overview.frames);
    EXPECT_EQ(read->peaks, overview.peaks);
    // The fingerprint's letter case does not make another file.
    EXPECT_TRUE(ReadPeakCache(path(), kFingerprint.toUpper()));
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{kFingerprint + ".peaks"})
        << "no temporary file is left beside it";
}

TEST_F(PeakCacheTest, ShortDamagedOrForeignFilesReadAsNothing) {
    ASSERT_TRUE(WritePeakCache(path(), kFingerprint, sampleOverview()));
    const QByteArray good = bytes();
    // These are the offsets this test relies on: magic from byte 0, version at byte 8, fingerprint
    // from byte 12 and the frame count at 8 + 4 + 64 = 76.
    constexpr int kFramesAt = 8 + 4 + 64;
    struct Case {
        const char* name;
        std::function<QByteArray(QByteArray)> damage;
    };
    const Case cases[] = {
        {"empty", [](QByteArray) { return QByteArray(); }},
        {"cut inside the header", [](QByteArray b) { return b.left(40); }},
        {"cut inside the peaks", [](QByteArray b) { return b.left(b.size() - 3); }},
        {"a byte too many", [](QByteArray b) { return b + 'x'; }},
        {"a peak changed",
         [](QByteArray b) {
             // Flips one bit of the last peak while the file's size and header stay intact.
             b[b.size() - 2] = char(b[b.size() - 2] ^ 1);
             return b;
         }},
        {"the length changed",
         [](QByteArray b) {
             b[kFramesAt] = char(b[kFramesAt] ^ 1);
             return b;
         }},
        {"another magic",
         [](QByteArray b) {
             b[0] = 'X';
             return b;
         }},
        {"another version",
         [](QByteArray b) {
             b[8] = 2;
             return b;
         }},
        {"another file's fingerprint",
         [](QByteArray b) {
             b[12] = 'f';
             return b;
         }},
        {"not a cache file at all", [](QByteArray) { return QByteArray(4096, 'A'); }},
    };
    // Every case starts from the same good bytes and overwrites the one cache file; SCOPED_TRACE
    // names the case that fails.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setBytes(c.damage(good));
        EXPECT_FALSE(ReadPeakCache(path(), kFingerprint));
    }
    setBytes(good);
    EXPECT_TRUE(ReadPeakCache(path(), kFingerprint)) << "the good file itself reads";
    // The bytes at path() are intact and were written for kFingerprint, so a read asking for any
    // other fingerprint must fail.
    EXPECT_FALSE(ReadPeakCache(path(), QStringLiteral("fedcba9876543210fedcba9876543210")))
        << "made for another file";
}

TEST_F(PeakCacheTest, AWriteThatCannotHappenIsRefusedAndLeavesNothing) {
    // The cache folder's place is taken by a file.
    const QString blocked = m_dir.filePath("blocked");
    QFile blocker(blocked);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The path lies under a regular file, so no folder can be made for it and the write has to
    // fail.
    EXPECT_FALSE(
        WritePeakCache(PeakCachePath(blocked, kFingerprint), kFingerprint, sampleOverview()));
    // An overview whose bucket count does not fit its length is never written.
    Overview wrong = sampleOverview();
    // Ten buckets for a length that needs eleven.
    wrong.peaks.pop_back();
    EXPECT_FALSE(WritePeakCache(path(), kFingerprint, wrong));
    // The fixture's folder is fresh, so this shows the refused write left no file behind.
    EXPECT_FALSE(QFile::exists(path()));
}

TEST(PeakCachePath, OnlyAPlainFingerprintNamesAFile) {
    EXPECT_TRUE(PeakCachePath("/data", kFingerprint).endsWith("/" + kFingerprint + ".peaks"));
    // An empty fingerprint, a path-like fingerprint or an empty folder each give an empty path.
    EXPECT_TRUE(PeakCachePath("/data", "").isEmpty());
    EXPECT_TRUE(PeakCachePath("/data", "../../etc/passwd").isEmpty());
    EXPECT_TRUE(PeakCachePath("", kFingerprint).isEmpty());
}

} // namespace
