/*
 * Checks MakeOpenRequest, which turns the arguments the program is opened with into audio files to
 * add, at most one playlist, and problem messages. Each test builds its files in a fresh temporary
 * folder through the fixture. It then checks the order of files, relative paths, folder expansion
 * and file addresses, and the exact wording and order of the problems.
 */
#include "playlist/OpenRequest.h"
#include "QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace brivano::playlist;

namespace {

class OpenRequestTest : public ::testing::Test {
protected:
    // Creates any missing folders and an empty file, and returns the file's full path.
    QString make(const QString& relative) {
        const QString path = m_dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        return path;
    }
    QString path(const QString& relative) const { return m_dir.filePath(relative); }

    QTemporaryDir m_dir;
};

TEST_F(OpenRequestTest, FilesKeepTheirOrderAndRelativePathsAreTakenInTheWorkingFolder) {
    make("b.mp3");
    make("A.FLAC");
    make("sub/c.wma");
    const OpenRequest request =
        MakeOpenRequest({"b.mp3", path("A.FLAC"), "sub/../sub/c.wma"}, m_dir.path());
    EXPECT_EQ(request.audioFiles, (QStringList{path("b.mp3"), path("A.FLAC"), path("sub/c.wma")}));
    EXPECT_TRUE(request.playlist.isEmpty());
    EXPECT_TRUE(request.problems.isEmpty()) << request.problems.join('|').toStdString();
}

TEST_F(OpenRequestTest, AFolderGivesItsAudioFilesSortedByNameAtEveryLevel) {
    make("set/b.mp3");
    make("set/a/z.ogg");
    make("set/a/notes.txt");
    make("set/C.wav");
    make("set/track10.mp3");
    make("set/track9.mp3");
    make("set/list.m3u"); // a playlist inside a folder is no audio file
    // A link from inside the folder back to the folder itself. The expected list holds each file
    // once, so the walk must not go round through it.
    ASSERT_EQ(::symlink(path("set").toLocal8Bit().constData(),
                        path("set/a/loop").toLocal8Bit().constData()),
              0);
    const OpenRequest request = MakeOpenRequest({path("set")}, "/");
    // Subfolder a's file comes before b.mp3, and C.wav sorts between b and track regardless of
    // case. track10 precedes track9, so names compare character by character, not by number.
    EXPECT_EQ(request.audioFiles,
              (QStringList{path("set/a/z.ogg"), path("set/b.mp3"), path("set/C.wav"),
                           path("set/track10.mp3"), path("set/track9.mp3")}));
    EXPECT_TRUE(request.problems.isEmpty()) << request.problems.join('|').toStdString();
}

TEST_F(OpenRequestTest, TheFirstPlaylistIsOpenedAndEverythingElseIsReported) {
    make("one.M3U8");
    make("two.m3u");
    make("notes.txt");
    make("empty/readme");
    // A named pipe with an audio extension must be reported as no audio file.
    ASSERT_EQ(::mkfifo(path("pipe.mp3").toLocal8Bit().constData(), 0600), 0);
    // Eight arguments give six messages in argument order: the first playlist is taken, and the
    // empty argument is passed over in silence.
    const OpenRequest request =
        MakeOpenRequest({path("one.M3U8"), path("two.m3u"), path("gone.mp3"), path("notes.txt"),
                         path("pipe.mp3"), path("empty"), "http://example.org/x.mp3", ""},
                        m_dir.path());
    EXPECT_EQ(request.playlist, path("one.M3U8"));
    EXPECT_TRUE(request.audioFiles.isEmpty());
    EXPECT_EQ(request.problems,
              (QStringList{
                  "Only one playlist is opened at a time: " + path("two.m3u"),
                  "File not found: " + path("gone.mp3"), "Not an audio file: " + path("notes.txt"),
                  "Not an audio file: " + path("pipe.mp3"), "No audio files in: " + path("empty"),
                  "Not a local file: http://example.org/x.mp3"}));
}

TEST_F(OpenRequestTest, AFileAddressIsItsLocalPath) {
    make("with space.mp3");
    // The address percent-encodes the space; the request must give back the plain local path.
    const QString url = QUrl::fromLocalFile(path("with space.mp3")).toString(QUrl::FullyEncoded);
    const OpenRequest request = MakeOpenRequest({url}, "/");
    EXPECT_EQ(request.audioFiles, QStringList{path("with space.mp3")});
}

} // namespace
