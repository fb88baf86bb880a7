// The playlist's list: a list view that tells when the user picks a row, as distinct from the
// program moving the caret. A left click on a row picks it, also when it is already current (the
// file is then loaded again); a key that moves the caret (arrows, pages, Home, End, type-ahead)
// picks the row it reaches. A right click neither moves the caret nor changes the selection: it
// only opens the context menu.
#pragma once

#include <QListView>

namespace brivano::app {

class PlaylistView : public QListView {
    Q_OBJECT
public:
    explicit PlaylistView(QWidget* parent = nullptr);

signals:
    void rowPicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace brivano::app
