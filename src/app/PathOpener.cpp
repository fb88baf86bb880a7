/*
 * Delivers externally supplied paths to the main window. Until the window reports its first show,
 * paths accumulate in a pending list; afterwards they are opened at once. Opening splits the paths
 * into one playlist, audio files and problems. The playlist is opened first and the audio files
 * are then added, and the problems are logged and shown in the message panel.
 */
#include "app/PathOpener.h"

#include "app/Diagnostics.h"
#include "app/MainForm.h"
#include "app/MessagePanel.h"
#include "playlist/OpenRequest.h"

#include <QDir>
#include <utility>

namespace brivano::app {

namespace {

// Long enough to read a few lines of paths.
constexpr int kProblemNoticeMs = 6000;

} // namespace

PathOpener::PathOpener(TfrmMain& window) : QObject(&window), m_window(window) {
    // A window already shown needs no waiting, and no connection is made.
    m_ready = window.firstShowDone();
    if (!m_ready) {
        connect(&window, &TfrmMain::firstShown, this, [this] {
            m_ready = true;
            // The pending list is emptied before opening, so a nested open() adds to a fresh list
            // and nothing is opened twice.
            const QStringList pending = std::exchange(m_pending, {});
            if (!pending.isEmpty())
                openNow(pending);
        });
    }
}

void PathOpener::open(const QStringList& paths) {
    if (paths.isEmpty())
        return;
    if (m_ready)
        openNow(paths);
    else
        m_pending += paths;
}

void PathOpener::openNow(const QStringList& paths) {
    const playlist::OpenRequest request = playlist::MakeOpenRequest(paths, QDir::currentPath());
    // The playlist first: it replaces the entries, and the audio files then go on top of it.
    if (!request.playlist.isEmpty())
        m_window.OpenPlaylistFile(request.playlist);
    if (!request.audioFiles.isEmpty())
        m_window.AddAudioFiles(request.audioFiles);
    if (!request.problems.isEmpty()) {
        for (const QString& problem : request.problems)
            qCWarning(lcBrivano).noquote() << problem;
        // Each problem takes one line of the notice, which stays for six seconds.
        ShowMsgBox(m_window.msgbox, request.problems.join(u'\n'), kProblemNoticeMs);
    }
}

void RaiseWindow(QWidget& window) {
    // Clears only the minimised bit, so a maximised or full-screen state survives.
    window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace brivano::app
