/*
 * Tests SettingsFile, which reads typed settings from an INI file, falling back to defaults for
 * missing or unparsable values, and writes them back. It also tests the free functions that turn
 * volume and preference values into text and back. SetUp opens the file once, and several tests
 * then write raw bytes before reading through the same object. Because those reads see the new
 * bytes, values are read from the file on each call and not only when it is opened.
 */
#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>

using namespace brivano::settings;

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

class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Open returns null when the path cannot hold the file. The ASSERT stops every test if the
        // fixture's own path fails.
        m_settings = SettingsFile::open(path());
        ASSERT_NE(m_settings, nullptr);
    }
    QString path() const { return m_dir.filePath(kSettingsFileName); }

    QTemporaryDir m_dir;
    std::unique_ptr<SettingsFile> m_settings;
};

TEST_F(SettingsFileTest, AMissingFileGivesTheDefaultsAndIsNotCreated) {
    EXPECT_EQ(m_settings->volume(), 100.0);
    EXPECT_EQ(m_settings->readEqPitch(), 1);
    EXPECT_EQ(m_settings->readSpectrum(), 1);
    EXPECT_EQ(m_settings->stretch(), 0);
    EXPECT_EQ(m_settings->currentPlaylist(), QString());
    // Without a file, recentFiles still gives all kRecentSlotCount slots, each empty.
    EXPECT_EQ(m_settings->recentFiles(), QStringList(kRecentSlotCount, QString()));
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(SettingsFileTest, OpenRefusesPathsThatCannotHoldTheFile) {
    // Both a missing parent folder and a folder already under the file's name make open return
    // null.
    EXPECT_EQ(SettingsFile::open(m_dir.filePath("missing/settings.ini")), nullptr);
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("taken.ini"));
    EXPECT_EQ(SettingsFile::open(m_dir.filePath("taken.ini")), nullptr);
}

TEST(SettingsVolumeText, FormatIsShortestWithAPoint) {
    const std::pair<double, const char*> cases[] = {
        {100.0, "100"}, {57.5, "57.5"}, {0.0, "0"}, {0.1, "0.1"}, {1.0 / 3.0, "0.333333333333333"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(FormatVolume(value), QString(text)) << value;
}

TEST(SettingsVolumeText, ParseTakesPointOrCommaAndRejectsTheRest) {
    // A comma counts as the decimal point, surrounding spaces are trimmed and an exponent is
    // accepted. Empty text, trailing letters, nan and inf all give no value.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"57.5", 57.5}, {"57,5", 57.5}, {" 100 ", 100.0}, {"0", 0.0},  {"1e2", 100.0},
        {"", {}},       {"abc", {}},    {"57.5x", {}},    {"nan", {}}, {"inf", {}}};
    for (const auto& [text, value] : cases)
        EXPECT_EQ(ParseVolume(text), value) << text;
}

TEST(SettingsPreferenceText, OnlyDecimalIntegersCount) {
    // 7 is the fallback and comes back for anything that is not a plain decimal integer.
    // 99999999999 is larger than the int maximum of 2147483647, so it falls back too.
    const std::pair<const char*, int> cases[] = {
        {"0", 0}, {"1", 1},   {"5", 5},   {"-1", -1}, {" 2 ", 2},
        {"", 7},  {"yes", 7}, {"1.5", 7}, {"0x1", 7}, {"99999999999", 7}};
    for (const auto& [text, value] : cases)
        EXPECT_EQ(ParsePreference(text, 7), value) << text;
}

TEST_F(SettingsFileTest, ValuesReadBackFromTheFile) {
    writeBytes(path(), "[SETTINGS]\nvolume=57,5\nreadeqpitch=5\nreadspectrum=-1\n"
                       "currentplaylist=/lists/a.m3u\n");
    // The text "57,5" reads as 57.5 through the comma rule.
    EXPECT_EQ(m_settings->volume(), 57.5);
    EXPECT_EQ(m_settings->readEqPitch(), 5);
    EXPECT_EQ(m_settings->readSpectrum(), -1);
    EXPECT_EQ(m_settings->currentPlaylist(), QString("/lists/a.m3u"));
    // A file from before the stretcher choice plays with the Standard one.
    EXPECT_EQ(m_settings->stretch(), 0);

    // The file is rewritten under the same object, and unparsable values now give the defaults.
    writeBytes(path(), "[SETTINGS]\nvolume=loud\nreadeqpitch=\nreadspectrum=x\n");
    EXPECT_EQ(m_settings->volume(), 100.0);
    EXPECT_EQ(m_settings->readEqPitch(), 1);
    EXPECT_EQ(m_settings->readSpectrum(), 1);
}

TEST_F(SettingsFileTest, WritesRoundTrip) {
    const QString playlist = QString::fromUtf8("/home/zoë/Lijsten/Rock, Pop; \"live\".m3u");
    ASSERT_TRUE(m_settings->setVolume(57.5));
    ASSERT_TRUE(m_settings->setReadEqPitch(0));
    ASSERT_TRUE(m_settings->setReadSpectrum(0));
    ASSERT_TRUE(m_settings->setCurrentPlaylist(playlist));
    // The keys appear in the order they were set, under a single SETTINGS section, with the
    // playlist path as raw UTF-8.
    EXPECT_EQ(readBytes(path()),
              QByteArray("[SETTINGS]\nvolume=57.5\nreadeqpitch=0\nreadspectrum=0\n"
                         "currentplaylist=") +
                  playlist.toUtf8() + "\n");
    EXPECT_EQ(m_settings->volume(), 57.5);
    EXPECT_EQ(m_settings->readEqPitch(), 0);
    EXPECT_EQ(m_settings->readSpectrum(), 0);
    EXPECT_EQ(m_settings->currentPlaylist(), playlist);

    // The stretcher choice joins the section; the other keys stay as they were.
    ASSERT_TRUE(m_settings->setStretch(1));
    EXPECT_EQ(m_settings->stretch(), 1);
    EXPECT_EQ(m_settings->readSpectrum(), 0);
    // The stretch key is added at the end of the section.
    EXPECT_TRUE(readBytes(path()).endsWith("stretch=1\n"));
}

TEST_F(SettingsFileTest, RecentFilesAreTenSlotsWrittenWhole) {
    // Slot keys 1 to 10 map to list indices 0 to 9, so key 5 fills index 4, and key 12, outside
    // the range, is ignored.
    writeBytes(path(), "[RECENTFILES]\n5=/five.m3u\n12=/stale.m3u\n[SETTINGS]\nvolume=40\n");
    QStringList expected(kRecentSlotCount, QString());
    expected[4] = "/five.m3u";
    EXPECT_EQ(m_settings->recentFiles(), expected);

    QStringList paths(kRecentSlotCount, QString());
    paths[0] = QString::fromUtf8("/Müsik/a,b.m3u");
    paths[2] = "/c.m3u";
    ASSERT_TRUE(m_settings->setRecentFiles(paths));
    EXPECT_EQ(m_settings->recentFiles(), paths);
    // All ten slots are written, the empty ones as a bare "key=". Key 12 is gone, and the section
    // keeps its place before SETTINGS.
    EXPECT_EQ(readBytes(path()), QByteArray("[RECENTFILES]\n1=") + paths[0].toUtf8() +
                                     "\n2=\n3=/c.m3u\n4=\n5=\n6=\n7=\n8=\n9=\n10=\n"
                                     "[SETTINGS]\nvolume=40\n");
}

} // namespace
