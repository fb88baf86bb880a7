/*
 * Helpers for the presets tests. They start the player window and make it active, and they read
 * and write the preset store through a raw database handle opened for each call. They also make
 * silent FLAC files and renamed copies in temporary folders, and drive the window's playback
 * position, pointer displays, message panel and preset list. The helpers that use window() need
 * start() or another call that shows the player first. The files made by the two static helpers
 * live in static temporary folders that last for the whole test run.
 */
#include "app/PresetsFixture.h"
#include "app/Controls.h"

#include "app/LedDisplay.h"
#include "presets/RawDb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <map>

namespace brivano::testing {

app::TfrmMain& PresetsFixture::start() {
    app::TfrmMain& w = showPlayer();
    w.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
    return w;
}

// Opens the store file anew on each call, so it sees what the program has written to disk. The
// column text goes into the query as given, so an SQL expression over several columns returns
// their joined value.
QString PresetsFixture::storedValue(const QString& fingerprint, const QString& column) {
    presets::test::RawDb db(storePath());
    return db.value(
        QStringLiteral("SELECT %1 FROM presets WHERE md5 = '%2'").arg(column, fingerprint));
}

// Counts every record in the presets table, one per fingerprint the program has stored.
int PresetsFixture::storedRecordCount() {
    presets::test::RawDb db(storePath());
    return db.value(QStringLiteral("SELECT count(*) FROM presets")).toInt();
}

// Changes the file behind the program's back. The program sees the new value only when it next
// reads the record.
void PresetsFixture::writeStoredValue(const QString& fingerprint, const QString& column,
                                      const QString& value) {
    presets::test::RawDb db(storePath());
    db.exec(QStringLiteral("UPDATE presets SET %1 = '%2' WHERE md5 = '%3'")
                .arg(column, value, fingerprint));
}

// Files are cached by length in a static map, so asking twice for the same number of seconds
// returns the same path and makes the file once. The base name uses std::to_string, so 2.5 seconds
// gives silence-2.500000. An amplitude of 0 makes the file silent.
QString PresetsFixture::silentFile(double seconds) {
    static QTemporaryDir folder;
    static std::map<double, QString> made;
    auto found = made.find(seconds);
    if (found == made.end()) {
        test::ToneSpec spec;
        spec.format = test::AudioFormat::Flac;
        spec.seconds = seconds;
        spec.layout = test::Layout::Mono;
        spec.sampleRate = 8000;
        spec.amplitude = 0.0;
        std::string error;
        const std::string path = test::makeToneFile(
            folder.path().toStdString(), "silence-" + std::to_string(seconds), spec, &error);
        // A failed make records the error but still caches and returns the empty path.
        EXPECT_FALSE(path.empty()) << error;
        found = made.emplace(seconds, QString::fromStdString(path)).first;
    }
    return found->second;
}

// Each call makes a new numbered folder (elsewhere-1, elsewhere-2 and so on), so two copies with
// the same new name never collide. The copy keeps the original's bytes and changes only its name
// and place.
QString PresetsFixture::copyElsewhere(const QString& path, const QString& newName) {
    static QTemporaryDir root;
    static int folders = 0;
    const QString folder = root.path() + QStringLiteral("/elsewhere-%1").arg(++folders);
    EXPECT_TRUE(QDir().mkpath(folder));
    const QString copy = folder + "/" + newName;
    EXPECT_TRUE(QFile::copy(path, copy)) << copy.toStdString();
    return copy;
}

// Converts seconds to frames for the session's current stream and moves the engine there directly,
// skipping the window's controls. The assertion fails when no stream is loaded.
void PresetsFixture::setPosition(double seconds) {
    const auto stream = window().session().stream();
    ASSERT_TRUE(m_engine.setPosition(stream, m_engine.secondsToFrames(stream, seconds)));
}

QString PresetsFixture::startText() {
    return FindControl<app::LedDisplay>(window(), "ledPositionStart")->text();
}

QString PresetsFixture::endText() {
    return FindControl<app::LedDisplay>(window(), "ledPositionEnd")->text();
}

// Reads the text only while the panel is visible, so a message that was hidden reads as an empty
// string.
QString PresetsFixture::shownMessage() {
    const auto* const msgbox = FindControl<QTextEdit>(window(), "msgbox");
    return msgbox->isVisible() ? msgbox->toPlainText() : QString();
}

// Scrolls first so that the row's rectangle lies inside the viewport, then clicks its centre in
// viewport coordinates.
void PresetsFixture::clickPreset(int row) {
    QListWidget* list = FindControl<QListWidget>(window(), "lbPresets");
    list->scrollToItem(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualItemRect(list->item(row)).center());
}

void PresetsFixture::doubleClickPreset(int row) {
    QListWidget* list = FindControl<QListWidget>(window(), "lbPresets");
    list->scrollToItem(list->item(row));
    // As the window system delivers a double click: the second press is followed by the
    // double-click event itself.
    const QPoint at = list->visualItemRect(list->item(row)).center();
    // The first click selects the row, as the first press and release of a real double click
    // would.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

} // namespace brivano::testing
