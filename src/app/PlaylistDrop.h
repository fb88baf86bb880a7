// Drops on the playlist panel: audio files, folders (their audio files, found recursively) and
// playlists are opened as from the command line (PathOpener). A drag that carries none of them
// is refused, so the desktop shows its usual "no drop" cursor. GUI thread.
#pragma once

#include <QObject>

class QAbstractItemView;
class QMimeData;

namespace brivano::app {

class PathOpener;

class PlaylistDrop : public QObject {
    Q_OBJECT
public:
    // Watches `list`'s viewport; lives as long as the list.
    PlaylistDrop(QAbstractItemView& list, PathOpener& opener);

    // A drag the panel takes: at least one local file that is audio, a playlist or a folder.
    static bool accepts(const QMimeData* data);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PathOpener& m_opener;
};

} // namespace brivano::app
