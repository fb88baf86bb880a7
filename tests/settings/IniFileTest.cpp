/*
 * Tests IniFile, which reads a key and writes a key or a whole section of an INI file while
 * leaving every other byte of the file as it was. The helpers work on raw bytes, so each
 * expectation compares the exact file content, line ends and encoding included. A failed write is
 * forced with FileSizeLimit, which makes the disk refuse bytes even when the process runs as root.
 */
#include "settings/IniFile.h"
#include "settings/FileSizeLimit.h"

#include "common/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using brivano::settings::IniFile;

namespace {

QByteArray readBytes(const QString& path) {
    QFile file(path);
    // The "<missing>" marker keeps an absent file from comparing equal to an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeBytes(const QString& path, const QByteArray& data) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

class IniFileTest : public ::testing::Test {
protected:
    // Each test gets its own temporary folder, so no file carries over between tests.
    QString path() const { return m_dir.filePath("settings.ini"); }
    QTemporaryDir m_dir;
};

TEST_F(IniFileTest, MissingFileSectionOrKeyReadsNothing) {
    IniFile ini(path());
    // A missing file reads as nothing, not as an empty value.
    EXPECT_FALSE(ini.read("SETTINGS", "volume"));
    EXPECT_FALSE(QFile::exists(path())) << "reading must not create the file";

    writeBytes(path(), "[OTHER]\nvolume=5\n[SETTINGS]\nreadeqpitch=1\n");
    // Keys belong to their section: volume under OTHER does not answer a read under SETTINGS.
    EXPECT_FALSE(ini.read("SETTINGS", "volume")) << "a key of another section is not ours";
    EXPECT_FALSE(ini.read("RECENTFILES", "1"));
    EXPECT_EQ(ini.read("SETTINGS", "readeqpitch"), QString("1"));
}

TEST_F(IniFileTest, FirstWriteCreatesTheFileWithTheSection) {
    IniFile ini(path());
    ASSERT_TRUE(ini.write("SETTINGS", "volume", "100"));
    // A first write makes the section header and the key line, both ending in LF.
    EXPECT_EQ(readBytes(path()), "[SETTINGS]\nvolume=100\n");
    ASSERT_TRUE(ini.write("RECENTFILES", "1", "/a.m3u"));
    // A new section is appended after a blank line that separates it from the last one.
    EXPECT_EQ(readBytes(path()), "[SETTINGS]\nvolume=100\n\n[RECENTFILES]\n1=/a.m3u\n");
}

TEST_F(IniFileTest, WriteKeepsEveryOtherByteOfTheFile) {
    // A file from another editor: byte-order mark, CRLF line ends, comments, unknown sections and
    // keys, a line that is not UTF-8, blank lines between sections.
    const QByteArray original = "\xEF\xBB\xBF; made by hand\r\n"
                                "[SETTINGS]\r\n"
                                "Volume = 40\r\n"
                                "colour=caf\xE9\r\n"
                                "\r\n"
                                "[Unknown]\r\n"
                                "x=1,2,3\r\n";
    writeBytes(path(), original);
    IniFile ini(path());

    // The key is matched without regard to case. The line is rewritten as Volume=57.5, keeping the
    // file's spelling of the key, dropping the spaces around "=", and keeping CRLF. The byte-order
    // mark and the comment are untouched.
    ASSERT_TRUE(ini.write("SETTINGS", "volume", "57.5"));
    QByteArray expected = original;
    expected.replace("Volume = 40", "Volume=57.5");
    EXPECT_EQ(readBytes(path()), expected);

    // The section name is also matched without regard to case. The new key goes after the
    // section's last key and before the blank line, with the file's CRLF.
    ASSERT_TRUE(ini.write("settings", "currentplaylist", "/x.m3u"));
    expected.replace("caf\xE9\r\n", "caf\xE9\r\ncurrentplaylist=/x.m3u\r\n");
    EXPECT_EQ(readBytes(path()), expected) << "a new key goes at the end of its section";

    // The byte E9 is not valid UTF-8, so it is read as Latin-1 and comes back as "é".
    EXPECT_EQ(ini.read("SETTINGS", "colour"), QString::fromLatin1("caf\xE9"));
    EXPECT_EQ(ini.read("unknown", "X"), QString("1,2,3"));
}

TEST_F(IniFileTest, TheFirstOfEqualSectionsAndKeysWins) {
    writeBytes(path(), "[S]\nk=first\nk=second\n[S]\nk=third\n");
    IniFile ini(path());
    // The first k of the first [S] is the one read; the later duplicates are ignored.
    EXPECT_EQ(ini.read("S", "K"), QString("first"));
    ASSERT_TRUE(ini.write("S", "k", "new"));
    // Only that first line changes; the duplicate key and the second section keep their bytes.
    EXPECT_EQ(readBytes(path()), "[S]\nk=new\nk=second\n[S]\nk=third\n");
}

TEST_F(IniFileTest, ValuesSurviveWithoutQuotingOrEscaping) {
    IniFile ini(path());
    // The values hold commas, quotes, semicolons, "=", backslashes and non-Latin letters, and one
    // is empty. Each must come back unchanged with no escaping.
    const QStringList values = {
        QString::fromUtf8("/home/jörg/Música/Rock, Pop & \"Jazz\"; live=yes.m3u"),
        QStringLiteral("C:\\Lists\\a,b.m3u"),
        QString(),
        QString::fromUtf8("日本語"),
    };
    for (const QString& value : values) {
        ASSERT_TRUE(ini.write("SETTINGS", "currentplaylist", value));
        EXPECT_EQ(ini.read("SETTINGS", "currentplaylist"), value);
    }
    // The bytes E6 97 A5 are the UTF-8 encoding of the first character, so the last value is
    // stored as UTF-8 and not as Latin-1.
    EXPECT_TRUE(readBytes(path()).contains("currentplaylist=\xE6\x97\xA5")) << "stored as UTF-8";
}

TEST_F(IniFileTest, WriteSectionReplacesTheWholeSectionInPlace) {
    // RECENTFILES appears twice, once as recentfiles, with a comment and a stale key in the first.
    writeBytes(path(), "[RECENTFILES]\n1=/old.m3u\n11=/stale.m3u\n; note\n\n"
                       "[SETTINGS]\nvolume=40\n[recentfiles]\n2=/shadow.m3u\n");
    IniFile ini(path());
    ASSERT_TRUE(ini.writeSection("RECENTFILES", {{"1", "/b.m3u"}, {"2", ""}, {"3", "/a.m3u"}}));
    // The first section's whole body is replaced, its comment and its key 11 included, while the
    // blank line before [SETTINGS] stays. The lowercase duplicate section is removed.
    EXPECT_EQ(readBytes(path()),
              "[RECENTFILES]\n1=/b.m3u\n2=\n3=/a.m3u\n\n[SETTINGS]\nvolume=40\n");

    ASSERT_TRUE(ini.writeSection("NEW", {{"a", "1"}}));
    // A section that does not exist yet is appended at the end, after a blank line.
    EXPECT_TRUE(readBytes(path()).endsWith("volume=40\n\n[NEW]\na=1\n"));
}

TEST_F(IniFileTest, RefusedWritesLeaveTheFileAsItWas) {
    writeBytes(path(), "[SETTINGS]\nvolume=40\n");
    IniFile ini(path());
    QString error;
    // A newline in a value would add a key line of its own (here volume=0), so the write is
    // refused and the error text is set.
    EXPECT_FALSE(ini.write("SETTINGS", "currentplaylist", "/a\nvolume=0", &error));
    EXPECT_FALSE(error.isEmpty());
    // A carriage return is refused in the same way, and writeSection fails as a whole.
    EXPECT_FALSE(ini.writeSection("RECENTFILES", {{"1", "/a\r.m3u"}}));
    EXPECT_EQ(readBytes(path()), "[SETTINGS]\nvolume=40\n");

    // A path whose folder does not exist cannot be written.
    EXPECT_FALSE(IniFile(m_dir.filePath("no/folder/settings.ini")).write("S", "k", "v", &error));
}

TEST_F(IniFileTest, AFailedWriteLeavesTheOldFileWhole) {
    const QByteArray original = "[SETTINGS]\nvolume=40\n";
    writeBytes(path(), original);
    IniFile ini(path());
    QString error;
    {
        // The file is 21 bytes, so the limit is 25. The new content, with a value of 200
        // characters, goes past it, so the write fails with EFBIG.
        brivano::testing::FileSizeLimit limit(original.size() + 4);
        // If setrlimit failed, the write would succeed and the test would prove nothing.
        ASSERT_TRUE(limit.active());
        EXPECT_FALSE(
            ini.write("SETTINGS", "currentplaylist", QString(200, QLatin1Char('x')), &error));
    }
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readBytes(path()), original);
    // The listing includes hidden files, so any leftover temporary file would show up.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{"settings.ini"});
}

} // namespace
