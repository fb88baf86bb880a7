#include "playlist/PlaylistFile.h"
#include "QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/resource.h>

using namespace brivano::playlist;

namespace {

QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QString SystemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Entries added in the panel: no file holds them yet.
QList<PlaylistLine> Unread(const QStringList& paths) {
    QList<PlaylistLine> entries;
    for (const QString& path : paths)
        entries.append({path, QString()});
    return entries;
}

QStringList PathsOf(const std::optional<QList<PlaylistLine>>& entries) {
    QStringList paths;
    for (const PlaylistLine& entry : entries.value_or(QList<PlaylistLine>{}))
        paths.append(entry.path);
    return paths;
}

} // namespace

TEST(PlaylistFile, ReadResolvesRelativeLinesAgainstThePlaylistFolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("lists"));
    const QString folder = dir.filePath("lists");
    const QString m3u = folder + "/set.m3u";
    WriteBytes(m3u, "#EXTM3U\r\n"
                    "#EXTINF:123,Artist - Title\r\n"
                    "a.mp3\r\n"
                    "sub/b.mp3\n"
                    "../up.ogg\r"
                    "/abs/c.flac\r\n"
                    " /abs/lead.mp3\r\n"
                    "C:\\Music\\Take 1.mp3\r\n"
                    "\r\n");
    QString error = "unchanged";
    const auto entries = ReadPlaylistFile(m3u, &error);
    ASSERT_TRUE(entries.has_value());
    EXPECT_EQ(error, "unchanged");
    EXPECT_EQ(PathsOf(entries), QStringList({
                                    "#EXTM3U",
                                    "#EXTINF:123,Artist - Title",
                                    folder + "/a.mp3",
                                    folder + "/sub/b.mp3",
                                    folder + "/../up.ogg",
                                    "/abs/c.flac",
                                    " /abs/lead.mp3", // a blank before it: no file, not a folder's
                                    "C:\\Music\\Take 1.mp3",
                                }));
}

TEST(PlaylistFile, ResolvingKeepsTheLineWhole) {
    EXPECT_EQ(ResolvePlaylistLine("/l", "/m/a.mp3"), "/m/a.mp3");
    EXPECT_EQ(ResolvePlaylistLine("/l", "a.mp3 "), "/l/a.mp3 ");
    EXPECT_EQ(ResolvePlaylistLine("/", "a.mp3"), "/a.mp3");
    EXPECT_EQ(ResolvePlaylistLine("/l", "./a.mp3"), "/l/./a.mp3");
    // Not one of Qt's compiled-in resources, just a file name beginning with a colon.
    EXPECT_EQ(ResolvePlaylistLine("/l", ":/a.mp3"), "/l/:/a.mp3");
    // Lines that name no file relative to the playlist stay exactly as written, so that writing
    // the playlist back keeps its header, comments and foreign paths.
    for (const char* verbatim :
         {"#EXTM3U", "#EXTINF:123,Artist - Title", "# ./a.mp3", "C:\\Music\\a.mp3",
          "d:/music/a.mp3", "http://host/a.mp3", "rtsp+tcp://host/a"})
        EXPECT_EQ(ResolvePlaylistLine("/l", verbatim), verbatim);
    // Blanks in front of a line that is no relative path leave it as it is; in front of a
    // relative one they are part of its name.
    for (const char* verbatim : {" /m/a.mp3", "\t /m/a.mp3", "  C:\\Music\\a.mp3", " #EXTM3U"})
        EXPECT_EQ(ResolvePlaylistLine("/l", verbatim), verbatim);
    EXPECT_EQ(ResolvePlaylistLine("/l", " a.mp3"), "/l/ a.mp3");
    EXPECT_EQ(ResolvePlaylistLine("/l", " :/a.mp3"), "/l/ :/a.mp3");
    // Only a drive letter with a separator, or a scheme before "://", is foreign.
    EXPECT_EQ(ResolvePlaylistLine("/l", "C:a.mp3"), "/l/C:a.mp3");
    EXPECT_EQ(ResolvePlaylistLine("/l", "my take://1.mp3"), "/l/my take://1.mp3");
    EXPECT_EQ(ResolvePlaylistLine("/l", "1x://a.mp3"), "/l/1x://a.mp3");
}

TEST(PlaylistFile, APlaylistWrittenBackKeepsEveryLineAsRead) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("lists/other"));
    const QString folder = dir.filePath("lists");
    const QString m3u = folder + "/ext.m3u";
    const QByteArray lines = "#EXTM3U\r\n"
                             "#EXTINF:3,Tone\r\n"
                             "tone.mp3\r\n"
                             " /music/a.wav\r\n"
                             "sub/b.mp3\r\n"
                             "../up.ogg\r\n"
                             "/abs/c.flac\r\n"
                             "C:\\Music\\b.mp3\r\n";
    WriteBytes(m3u, lines);
    const std::optional<QList<PlaylistLine>> entries = ReadPlaylistFile(m3u);
    ASSERT_TRUE(entries.has_value());
    ASSERT_EQ(entries->size(), 8);
    EXPECT_EQ(entries->at(2), (PlaylistLine{folder + "/tone.mp3", "tone.mp3"}));
    EXPECT_EQ(entries->at(3), (PlaylistLine{" /music/a.wav", " /music/a.wav"}));

    // Back into the same file, as the panel writes it after a change: line for line.
    ASSERT_TRUE(WritePlaylistFile(m3u, *entries));
    EXPECT_EQ(ReadBytes(m3u), lines);

    // Elsewhere, a relative line would name another file: the path goes in its place.
    const QString moved = folder + "/other/moved.m3u";
    ASSERT_TRUE(WritePlaylistFile(moved, *entries));
    EXPECT_EQ(ReadBytes(moved), ("#EXTM3U\r\n#EXTINF:3,Tone\r\n" + folder + "/tone.mp3\r\n" +
                                 " /music/a.wav\r\n" + folder + "/sub/b.mp3\r\n" + folder +
                                 "/../up.ogg\r\n/abs/c.flac\r\nC:\\Music\\b.mp3\r\n")
                                    .toUtf8());
    EXPECT_EQ(PathsOf(ReadPlaylistFile(moved)), PathsOf(entries));
}

TEST(PlaylistFile, UnreadableFileGivesTheSystemsMessageAndNoEntries) {
    QTemporaryDir dir;
    QString error;
    EXPECT_FALSE(ReadPlaylistFile(dir.filePath("missing.m3u"), &error).has_value());
    EXPECT_EQ(error, SystemText(ENOENT));

    error.clear();
    EXPECT_FALSE(ReadPlaylistFile(dir.path(), &error).has_value()); // a folder, not a file
    EXPECT_FALSE(error.isEmpty());
}

TEST(PlaylistFile, WritesEveryPathWithCrLfAndReadsBackTheSame) {
    QTemporaryDir dir;
    const QString m3u = dir.filePath("out.m3u");
    WriteBytes(m3u, QByteArray(5000, 'x')); // longer than the new content: nothing of it may stay
    const QStringList paths = {dir.filePath("a.mp3"), QStringLiteral("/m/\u00e9t\u00e9.ogg"),
                               dir.filePath(" lead.wav")};
    QString error;
    ASSERT_TRUE(WritePlaylistFile(m3u, Unread(paths), &error)) << error.toStdString();
    EXPECT_EQ(ReadBytes(m3u), (paths.join("\r\n") + "\r\n").toUtf8());
    EXPECT_EQ(PathsOf(ReadPlaylistFile(m3u)), paths);

    ASSERT_TRUE(WritePlaylistFile(m3u, {}));
    EXPECT_EQ(ReadBytes(m3u), QByteArray());
}

TEST(PlaylistFile, FailedWriteKeepsTheOldFileAndGivesTheSystemsMessage) {
    QTemporaryDir dir;
    QString error;

    // The target's folder is gone.
    EXPECT_FALSE(WritePlaylistFile(dir.filePath("gone/list.m3u"), Unread({"/m/a.mp3"}), &error));
    EXPECT_EQ(error, SystemText(ENOENT));

    // The target's folder is a file: that file stays as it was.
    const QString notAFolder = dir.filePath("plain");
    WriteBytes(notAFolder, "old");
    error.clear();
    EXPECT_FALSE(WritePlaylistFile(notAFolder + "/list.m3u", Unread({"/m/a.mp3"}), &error));
    EXPECT_EQ(error, SystemText(ENOTDIR));
    EXPECT_EQ(ReadBytes(notAFolder), "old");

    // The target is a folder: it stays a folder with its content.
    const QString folder = dir.filePath("folder.m3u");
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.m3u"));
    WriteBytes(folder + "/inside", "kept");
    error.clear();
    EXPECT_FALSE(WritePlaylistFile(folder, Unread({"/m/a.mp3"}), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(ReadBytes(folder + "/inside"), "kept");
}

// A write cut short half-way (here by the file-size limit, which also binds root) must leave the
// old playlist whole and no temporary file behind.
TEST(PlaylistFile, InterruptedWriteKeepsTheOldFile) {
    QTemporaryDir dir;
    const QString m3u = dir.filePath("list.m3u");
    const QByteArray old = "/m/old.mp3\r\n";
    WriteBytes(m3u, old);
    QStringList many;
    for (int i = 0; i < 2000; ++i)
        many.append(QString("/m/track %1.mp3").arg(i));

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN); // EFBIG instead of a kill
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString error;
    const bool written = WritePlaylistFile(m3u, Unread(many), &error);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(error, SystemText(EFBIG));
    EXPECT_EQ(ReadBytes(m3u), old);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"list.m3u"});
}

TEST(PlaylistFile, DemoPlaylistLiesInTheDataFolder) {
    EXPECT_EQ(demoPlayListFile("/home/u/Documents/KELDORA/Brivano/"),
              "/home/u/Documents/KELDORA/Brivano/demoPlayList.m3u");
    EXPECT_EQ(demoPlayListFile("/data"), "/data/demoPlayList.m3u");
}
