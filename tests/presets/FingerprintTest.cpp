#include "presets/Fingerprint.h"
#include "presets/FingerprintJob.h"
#include "presets/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <zlib.h>

namespace brivano::presets {
namespace {

using test::PatternBytes;
using test::WriteBytes;

std::uint32_t TableCrc(const QByteArray& bytes) {
    return ~CrcUpdate(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size(),
                      kCrcInitial);
}

TEST(CrcTable, HoldsTheReflectedPolynomialEntries) {
    const CrcTableType& table = CrcTable();
    EXPECT_EQ(table[0], 0u);
    EXPECT_EQ(table[1], 0x77073096u);
    EXPECT_EQ(table[128], 0xEDB88320u);
    EXPECT_EQ(table[255], 0x2D02EF8Du);
}

TEST(CrcUpdate, MatchesPublishedCheckValues) {
    EXPECT_EQ(TableCrc("abc"), 0x352441C2u);
    EXPECT_EQ(TableCrc("123456789"), 0xCBF43926u); // the standard CRC-32 check value
    EXPECT_EQ(TableCrc(QByteArray()), 0u);
}

TEST(CrcUpdate, CountOfZeroOrLessLeavesTheValueUnchanged) {
    const unsigned char byte = 0x5A;
    EXPECT_EQ(CrcUpdate(&byte, 0, 0x12345678u), 0x12345678u);
    EXPECT_EQ(CrcUpdate(&byte, -1, 0x12345678u), 0x12345678u);
}

TEST(CrcUpdate, AgreesWithZlibAndCanBeFedInPieces) {
    const QByteArray bytes = PatternBytes(10007);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const std::uint32_t zlibCrc =
        static_cast<std::uint32_t>(crc32_z(0, data, static_cast<z_size_t>(bytes.size())));
    EXPECT_EQ(TableCrc(bytes), zlibCrc);
    // The running value carries over between calls: 1 + 4096 + the rest.
    std::uint32_t running = CrcUpdate(data, 1, kCrcInitial);
    running = CrcUpdate(data + 1, 4096, running);
    running = CrcUpdate(data + 4097, bytes.size() - 4097, running);
    EXPECT_EQ(~running, zlibCrc);
}

TEST(FormatFingerprint, WritesDecimalSizeBarAndEightUpperCaseDigits) {
    EXPECT_EQ(FormatFingerprint(3, 0x352441C2u), QStringLiteral("3|352441C2"));
    EXPECT_EQ(FormatFingerprint(0, 0), QStringLiteral("0|00000000"));
    EXPECT_EQ(FormatFingerprint(UINT64_MAX, 0xABCu),
              QStringLiteral("18446744073709551615|00000ABC"));
}

class FileFingerprintTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

TEST_F(FileFingerprintTest, KnownContents) {
    WriteBytes(path("abc.mp3"), "abc");
    WriteBytes(path("empty.mp3"), QByteArray());
    EXPECT_EQ(FileFingerprint(path("abc.mp3")).fingerprint, QStringLiteral("3|352441C2"));
    EXPECT_EQ(FileFingerprint(path("empty.mp3")).fingerprint, QStringLiteral("0|00000000"));
}

// Sizes at and around the old 2048-byte block and the read block, where a loop that stops early,
// reads a block twice or drops a tail would show.
TEST_F(FileFingerprintTest, BlockBoundariesMatchAnIndependentComputation) {
    const qsizetype block = kFingerprintBlockSize;
    const qsizetype sizes[] = {1,
                               2047,
                               2048,
                               2049,
                               4096,
                               6145,
                               block - 1,
                               block,
                               block + 1,
                               2 * block,
                               2 * block + 2048,
                               3 * block - 1};
    for (const qsizetype size : sizes) {
        SCOPED_TRACE(size);
        const QByteArray bytes = PatternBytes(size, static_cast<std::uint32_t>(size));
        WriteBytes(path("f.wav"), bytes);
        const FingerprintResult result = FileFingerprint(path("f.wav"));
        ASSERT_TRUE(result.ok()) << result.errorText.toStdString();
        EXPECT_EQ(result.fingerprint, QStringLiteral("%1|%2")
                                          .arg(size)
                                          .arg(TableCrc(bytes), 8, 16, QLatin1Char('0'))
                                          .toUpper());
    }
}

TEST_F(FileFingerprintTest, FollowsTheContentNotTheName) {
    const QByteArray bytes = PatternBytes(5000);
    WriteBytes(path("song.mp3"), bytes);
    const QString original = FileFingerprint(path("song.mp3")).fingerprint;
    ASSERT_FALSE(original.isEmpty());

    ASSERT_TRUE(QDir(m_dir.path()).mkpath("elsewhere/deeper"));
    ASSERT_TRUE(QFile::copy(path("song.mp3"), path("elsewhere/deeper/copy.flac")));
    ASSERT_TRUE(QFile::rename(path("song.mp3"), path("elsewhere/renamed.ogg")));
    EXPECT_EQ(FileFingerprint(path("elsewhere/deeper/copy.flac")).fingerprint, original);
    EXPECT_EQ(FileFingerprint(path("elsewhere/renamed.ogg")).fingerprint, original);

    QByteArray retagged = bytes;
    retagged[2500] = static_cast<char>(retagged[2500] ^ 0x01);
    WriteBytes(path("retagged.mp3"), retagged);
    const QString changed = FileFingerprint(path("retagged.mp3")).fingerprint;
    EXPECT_NE(changed, original);
    EXPECT_TRUE(changed.startsWith(QStringLiteral("5000|")));
}

TEST_F(FileFingerprintTest, PathsWithAnyCharacters) {
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("Музыка 音乐")));
    const QString file = path(QStringLiteral("Музыка 音乐/Песня – 歌曲 (live).mp3"));
    WriteBytes(file, "abc");
    const FingerprintResult result = FileFingerprint(file);
    EXPECT_EQ(result.fingerprint, QStringLiteral("3|352441C2")) << result.errorText.toStdString();
}

TEST_F(FileFingerprintTest, FailuresCarryThePathAndTheSystemMessage) {
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("folder.mp3"));
    ASSERT_EQ(mkfifo(path("pipe.mp3").toUtf8().constData(), 0600), 0);
    struct Case {
        QString path;
        const char* reason;
    };
    const Case cases[] = {
        {path("missing.mp3"), "No such file or directory"},
        {path("folder.mp3"), "folder"},
        // Opening a pipe would wait for a writer: refused before it is opened.
        {path("pipe.mp3"), "not a regular file"},
        {QStringLiteral("/dev/zero"), "not a regular file"},
        // Reading the process's own memory from address 0 fails in the kernel with EIO.
        {QStringLiteral("/proc/self/mem"), "Input/output error"},
        // /proc files report a size of 0 but have content: a size that does not match what was
        // read must not give a fingerprint.
        {QStringLiteral("/proc/self/status"), "changed while it was read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const FingerprintResult result = FileFingerprint(c.path);
        EXPECT_FALSE(result.ok());
        EXPECT_TRUE(result.fingerprint.isEmpty());
        EXPECT_TRUE(result.errorText.contains(c.path)) << result.errorText.toStdString();
        EXPECT_TRUE(result.errorText.contains(QLatin1String(c.reason), Qt::CaseInsensitive))
            << result.errorText.toStdString();
    }
}

TEST_F(FileFingerprintTest, StreamCrcFoldsTheRemainingContent) {
    const QByteArray bytes = PatternBytes(3000);
    WriteBytes(path("f.mp3"), bytes);
    QFile file(path("f.mp3"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    ASSERT_TRUE(file.seek(1000));
    const CrcResult result = StreamCrc(file, 0x01020304u, file.fileName());
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.bytesRead, 2000u);
    EXPECT_EQ(result.running,
              CrcUpdate(reinterpret_cast<const unsigned char*>(bytes.constData()) + 1000, 2000,
                        0x01020304u));
}

// A real read error after good blocks: a file mapped past its end reads fine through
// /proc/self/mem up to the end of the file, and the page after it fails with EIO, as a failing
// disk does part-way through a file.
TEST_F(FileFingerprintTest, StreamCrcFailsOnAReadErrorPartWay) {
    const qsizetype good = 2 * kFingerprintBlockSize;
    WriteBytes(path("backing"), PatternBytes(good));
    QFile backing(path("backing"));
    ASSERT_TRUE(backing.open(QIODevice::ReadOnly));
    const size_t mappedLength = static_cast<size_t>(good + kFingerprintBlockSize);
    void* mapped = mmap(nullptr, mappedLength, PROT_READ, MAP_SHARED, backing.handle(), 0);
    ASSERT_NE(mapped, MAP_FAILED);

    QFile memory(QStringLiteral("/proc/self/mem"));
    ASSERT_TRUE(memory.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    ASSERT_TRUE(memory.seek(static_cast<qint64>(reinterpret_cast<quintptr>(mapped))));
    const CrcResult result = StreamCrc(memory, kCrcInitial, QStringLiteral("song.mp3"));
    munmap(mapped, mappedLength);

    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.bytesRead, static_cast<std::uint64_t>(good));
    EXPECT_TRUE(result.errorText.contains(QStringLiteral("song.mp3")));
    EXPECT_TRUE(result.errorText.contains(QStringLiteral("Input/output error")))
        << result.errorText.toStdString();
}

// A sparse file of `gigabytes`: reading it takes seconds although it holds no disk blocks.
void MakeSparseFile(const QString& file, qint64 gigabytes) {
    QFile sparse(file);
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
    ASSERT_TRUE(sparse.resize(gigabytes << 30));
}

TEST_F(FileFingerprintTest, JobOnItsOwnThreadGivesTheSameFingerprint) {
    WriteBytes(path("song.mp3"), PatternBytes(3 * kFingerprintBlockSize + 17));
    std::atomic<int> done{0};
    {
        FingerprintJob job(path("song.mp3"), [&done] { ++done; });
        ASSERT_TRUE(job.waitFor(std::chrono::seconds(60)));
        EXPECT_EQ(job.result().fingerprint, FileFingerprint(path("song.mp3")).fingerprint);
        EXPECT_FALSE(job.result().cancelled);
    }
    // Told exactly once, from the job's thread.
    EXPECT_EQ(done.load(), 1);
}

TEST_F(FileFingerprintTest, CancelledJobEndsWithinABlock) {
    MakeSparseFile(path("giant.mp3"), 64);
    FingerprintJob job(path("giant.mp3"));
    job.cancel();
    // 64 GB would take half a minute and more; a cancelled job stops after its current block.
    ASSERT_TRUE(job.waitFor(std::chrono::seconds(10)));
    EXPECT_TRUE(job.result().cancelled);
    EXPECT_FALSE(job.result().ok());
    EXPECT_TRUE(job.result().fingerprint.isEmpty());
}

// The rest of a load's slow work (opening the file for playing) rides on the job's thread: done
// before the result is ready, never on the owner's thread, and left out once the load is
// replaced.
TEST_F(FileFingerprintTest, WorkRunAlongsideIsDoneBeforeTheResultOrNotAtAll) {
    WriteBytes(path("song.mp3"), PatternBytes(kFingerprintBlockSize + 5));
    MakeSparseFile(path("giant.mp3"), 64);
    struct Case {
        const char* file;
        bool cancel;
    };
    for (const Case c : {Case{"song.mp3", false}, Case{"giant.mp3", true}}) {
        SCOPED_TRACE(c.file);
        std::atomic<bool> ran{false};
        std::thread::id ranOn;
        FingerprintJob job(path(c.file), {}, [&] {
            ranOn = std::this_thread::get_id();
            ran = true;
        });
        if (c.cancel)
            job.cancel();
        ASSERT_TRUE(job.waitFor(std::chrono::seconds(10)));
        EXPECT_EQ(ran.load(), !c.cancel);
        EXPECT_EQ(job.result().cancelled, c.cancel);
        if (ran) {
            EXPECT_NE(ranOn, std::this_thread::get_id());
        }
    }
}

// Destroying a job that still reads cancels it and waits for its thread: the thread is done by
// the time the destructor returns, and nothing is left running against the folder.
TEST_F(FileFingerprintTest, DestroyingARunningJobEndsItsThread) {
    MakeSparseFile(path("giant.mp3"), 64);
    std::atomic<int> done{0};
    {
        FingerprintJob job(path("giant.mp3"), [&done] { ++done; });
    }
    EXPECT_EQ(done.load(), 1);
}

} // namespace
} // namespace brivano::presets
