/*
 * Reports user row picks as rowPicked(): clicks and caret-moving keys go through the list view's
 * usual handling first, then the signal fires when the result is a valid current row.
 */
#include "app/PlaylistView.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace brivano::app {

PlaylistView::PlaylistView(QWidget* parent) : QListView(parent) {}

void PlaylistView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    // Read before the base call, which moves the caret; a click on empty space picks nothing.
    const bool onRow = indexAt(event->position().toPoint()).isValid();
    QListView::mousePressEvent(event);
    if (onRow && event->button() == Qt::LeftButton && currentIndex().isValid())
        emit rowPicked();
}

void PlaylistView::keyPressEvent(QKeyEvent* event) {
    const QPersistentModelIndex before = currentIndex();
    QListView::keyPressEvent(event);
    if (currentIndex().isValid() && currentIndex() != before)
        emit rowPicked();
}

} // namespace brivano::app
