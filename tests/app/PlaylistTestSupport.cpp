/*
 * Provides the helpers for the playlist window tests. ToneOfLength makes one WAV tone per length
 * for the whole program and caches its path. tone copies that tone into the test's own folder
 * under any name, so loadedSeconds can tell from the stream's length which entry was loaded.
 * writeM3u and m3uBytes build playlist files as CR LF lines, and readFile reads them back for byte
 * comparison. The row, click and context-menu helpers look up the list and the model by object
 * name on every call, so they always act on the current window.
 */
#include "app/PlaylistTestSupport.h"
#include "app/Controls.h"

#include "audio/fixtures/Fixtures.h"
#include "playlist/PlaylistModel.h"
#include "settings/IniFile.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListView>
#include <map>

namespace brivano::testing {

namespace {

// One tone per length for the whole test program; tests copy it under the names they need.
QString ToneOfLength(int seconds) {
    // Static so the folder and its tones outlive each test; cached paths stay valid for the whole
    // program.
    static QTemporaryDir folder;
    static std::map<int, QString> made;
    // A length made before is reused, so e.g. two calls for 3 seconds share one generated file.
    if (const auto it = made.find(seconds); it != made.end())
        return it->second;
    test::ToneSpec spec;
    spec.format = test::AudioFormat::Wav;
    spec.seconds = seconds;
    std::string error;
    const std::string path = test::makeToneFile(folder.path().toStdString(),
                                                "tone" + std::to_string(seconds), spec, &error);
    // On failure the empty path is still cached and returned.
    if (path.empty())
        ADD_FAILURE() << error;
    return made[seconds] = QString::fromStdString(path);
}

} // namespace

QString PlaylistWindowTest::tone(const QString& relativePath, int seconds) {
    const QString path = files() + "/" + relativePath;
    EXPECT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    // QFile::copy does not overwrite an existing file, so a tone left at this path by an earlier
    // call is removed first.
    QFile::remove(path);
    EXPECT_TRUE(QFile::copy(ToneOfLength(seconds), path)) << path.toStdString();
    return path;
}

QByteArray PlaylistWindowTest::m3uBytes(const QStringList& lines) {
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += line.toUtf8() + "\r\n";
    return bytes;
}

QString PlaylistWindowTest::writeM3u(const QString& name, const QStringList& lines) {
    const QString path = files() + "/" + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(m3uBytes(lines));
    return path;
}

QByteArray PlaylistWindowTest::readFile(const QString& path) {
    QFile file(path);
    // A file that cannot be opened yields a marker, so it fails comparisons against both real
    // content and an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

app::TfrmMain& PlaylistWindowTest::showWithPlaylist(const QString& m3u) {
    app::TfrmMain& w = showWindow();
    w.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
    EXPECT_TRUE(w.ImportPlaylist(m3u));
    return w;
}

QStringList PlaylistWindowTest::rows() {
    QStringList texts;
    const auto* model = FindControl<playlist::PlaylistModel>(window(), "playlistEntries");
    for (int row = 0; row < model->rowCount(); ++row)
        texts.append(model->index(row).data().toString());
    return texts;
}

QString PlaylistWindowTest::currentPath() {
    // An invalid current index has no path data, which becomes the empty string.
    return FindControl<QListView>(window(), "lbPlayList")
        ->currentIndex()
        .data(playlist::PlaylistModel::PathRole)
        .toString();
}

QList<int> PlaylistWindowTest::selectedRows() {
    QList<int> result;
    for (const QModelIndex& index :
         FindControl<QListView>(window(), "lbPlayList")->selectionModel()->selectedIndexes())
        result.append(index.row());
    // Sorted because selectedIndexes gives no fixed order.
    std::sort(result.begin(), result.end());
    return result;
}

int PlaylistWindowTest::loadedSeconds() {
    const std::int64_t frames = m_engine.lengthFrames(window().session().stream());
    // Integer division drops part seconds, e.g. a 3-second tone's frames / kSampleRate = 3; a zero
    // handle or a negative length gives -1.
    return frames < 0 || window().session().stream() == 0
               ? -1
               : static_cast<int>(frames / audio::kSampleRate);
}

QPoint PlaylistWindowTest::rowCentre(int row) {
    QListView* list = FindControl<QListView>(window(), "lbPlayList");
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    EXPECT_TRUE(rect.isValid()) << "row " << row;
    return rect.center();
}

void PlaylistWindowTest::clickRow(int row, Qt::KeyboardModifiers modifiers) {
    QTest::mouseClick(FindControl<QListView>(window(), "lbPlayList")->viewport(), Qt::LeftButton,
                      modifiers, rowCentre(row));
}

void PlaylistWindowTest::doubleClickRow(int row) {
    // A double click is a click followed by a second press that the system marks as double.
    QWidget* viewport = FindControl<QListView>(window(), "lbPlayList")->viewport();
    const QPoint at = rowCentre(row);
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at);
}

void PlaylistWindowTest::rightClickList() {
    QWidget* viewport = FindControl<QListView>(window(), "lbPlayList")->viewport();
    const QPoint at = viewport->rect().center();
    // The event is sent straight to the viewport, so the list's own context-menu handling runs
    // without a real right click.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &event);
}

QStringList PlaylistWindowTest::storedRecentKeys() const {
    const settings::IniFile ini(settingsPath());
    QStringList keys;
    // Ten slots, each read separately so a gap shows up in its own position.
    for (int key = 1; key <= 10; ++key)
        keys.append(ini.read("RECENTFILES", QString::number(key)).value_or("<none>"));
    return keys;
}

} // namespace brivano::testing
