// The window with playlists: tone files of known lengths under any name (the length tells which
// file was loaded), playlist files in a temporary folder, and the list's rows as the user sees
// them.
#pragma once

#include "app/AppFixture.h"
#include "playlist/QtPrinters.h" // readable QString failures

#include <QStringList>
#include <QTemporaryDir>

class QListView;

namespace brivano::testing {

class PlaylistWindowTest : public AppFixture {
protected:
    // A folder of the test's own for audio files and playlists (no trailing "/").
    QString files() const { return m_files.path(); }

    // A WAV tone of `seconds` whole seconds at files()/relativePath; folders are made as needed.
    QString tone(const QString& relativePath, int seconds);
    // A playlist at files()/name with the lines as given, each ended by CR LF.
    QString writeM3u(const QString& name, const QStringList& lines);
    static QByteArray readFile(const QString& path);
    // The lines of a playlist file as written (CR LF each).
    static QByteArray m3uBytes(const QStringList& lines);

    // Shows the window, activates it (so focus moves as for a user) and imports the playlist.
    app::TfrmMain& showWithPlaylist(const QString& m3u);

    // What the list shows, row by row.
    QStringList rows();
    // The path of the entry behind the current row; empty without one.
    QString currentPath();
    // Rows that are selected, ascending.
    QList<int> selectedRows();
    // Whole seconds of the loaded stream; -1 when no file is loaded.
    int loadedSeconds();

    void clickRow(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void doubleClickRow(int row);
    // A right click on the list, as the window system delivers it.
    void rightClickList();
    // The settings file's "RECENTFILES" keys "1".."10" in order, as stored (missing = "<none>").
    QStringList storedRecentKeys() const;

private:
    QPoint rowCentre(int row);

    QTemporaryDir m_files;
};

} // namespace brivano::testing
