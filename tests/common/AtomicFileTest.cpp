#include "common/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

using namespace brivano;

namespace {
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}
} // namespace

TEST(AtomicFile, ReplacesContentWhole) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.txt");
    ASSERT_TRUE(WriteFileAtomically(path, "first"));
    ASSERT_TRUE(WriteFileAtomically(path, "second, longer"));
    EXPECT_EQ(readAll(path), "second, longer");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"a.txt"}); // no temp left
}

// The file-size limit cuts the write short half-way, as a full disk would, and binds root too.
TEST(AtomicFile, WriteCutShortKeepsTheOldFileAndSaysWhy) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.txt");
    ASSERT_TRUE(WriteFileAtomically(path, "old"));

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN); // EFBIG instead of a kill
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // One size past the stream's own buffer, one that only the final flush writes out.
    QString errors[2];
    bool written[2];
    const int sizes[2] = {64 * 1024, 5000};
    for (int i = 0; i < 2; ++i)
        written[i] = WriteFileAtomically(path, QByteArray(sizes[i], 'x'), &errors[i]);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(written[i]) << sizes[i];
        EXPECT_EQ(errors[i], QString::fromLocal8Bit(std::strerror(EFBIG))) << sizes[i];
    }
    EXPECT_EQ(readAll(path), "old");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.txt"});
}

TEST(AtomicFile, MissingFolderFails) {
    QTemporaryDir dir;
    QString error;
    EXPECT_FALSE(WriteFileAtomically(dir.filePath("no/such/folder/a.txt"), "x", &error));
    EXPECT_FALSE(error.isEmpty());
}
