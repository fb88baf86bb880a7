/*
 * Makes the playlist view a drop target. An event filter on its viewport answers every drag and
 * drop, and lets a drag through only when accepts() finds a usable local path. On a drop it hands
 * all the dropped paths to the opener as one list.
 */
#include "app/PlaylistDrop.h"

#include "app/PathOpener.h"
#include "playlist/OpenRequest.h"

#include <QAbstractItemView>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace brivano::app {

PlaylistDrop::PlaylistDrop(QAbstractItemView& list, PathOpener& opener)
    : QObject(&list), m_opener(opener) {
    list.viewport()->setAcceptDrops(true);
    // Drag events reach the viewport, not the view itself, so the filter must sit there; parenting
    // to the list ties this object's life to it.
    list.viewport()->installEventFilter(this);
}

bool PlaylistDrop::accepts(const QMimeData* data) {
    if (!data || !data->hasUrls())
        return false;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        const QFileInfo info(url.toLocalFile());
        if (info.isDir() || (info.isFile() && (playlist::IsAudioFileName(info.fileName()) ||
                                               playlist::IsPlaylistFileName(info.fileName()))))
            return true;
    }
    return false;
}

bool PlaylistDrop::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // A drag-enter event is a kind of drag-move event, so one cast serves both; returning true
        // keeps the view's own drag handling from running.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (accepts(drag->mimeData())) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!accepts(drop->mimeData())) {
            drop->ignore();
            return true;
        }
        QStringList paths;
        for (const QUrl& url : drop->mimeData()->urls())
            paths.append(url.isLocalFile() ? url.toLocalFile() : url.toString());
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        m_opener.open(paths);
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace brivano::app
