// Opens paths that come from outside the window (the command line, another start of the
// program, a drop on the playlist panel) as the menu commands would: audio files as "Add Audio
// File(s)..." adds them, a playlist as "Open Playlist..." opens it. What cannot be opened is
// listed in the message panel and on standard error; nothing else changes for it.
// GUI thread.
#pragma once

#include <QObject>
#include <QStringList>

namespace brivano::app {

class TfrmMain;

class PathOpener : public QObject {
    Q_OBJECT
public:
    explicit PathOpener(TfrmMain& window);

    // Opens at once when the window has finished its first show, else right after it (the first
    // show imports the remembered playlist, which would replace entries added before).
    void open(const QStringList& paths);

private:
    void openNow(const QStringList& paths);

    TfrmMain& m_window;
    bool m_ready = false;
    QStringList m_pending;
};

// Brings the window to the front: shown, not minimised, raised and asked for the focus.
void RaiseWindow(QWidget& window);

} // namespace brivano::app
