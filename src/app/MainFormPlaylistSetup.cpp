// The playlist's wiring: the model behind the list, the playlist commands, the list's context
// menu, the "Recent Playlist" submenu, and the events of the list, the search field and "Reset".
#include "app/EventHook.h"
#include "app/MainForm.h"
#include "app/PlaylistView.h"
#include "playlist/PlaylistModel.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>

namespace brivano::app {

namespace {

QAction* makeAction(QObject* parent, const char* name, const QString& caption) {
    auto* action = new QAction(caption, parent);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

// A context-menu item that stands for an action but may carry a shortcut of its own: it runs the
// action and follows its caption and enabled state.
QAction* makeItemFor(QAction* action, QMenu* menu, const char* name) {
    auto* item = makeAction(menu, name, action->text());
    item->setEnabled(action->isEnabled());
    QObject::connect(action, &QAction::changed, item, [action, item] {
        item->setText(action->text());
        item->setEnabled(action->isEnabled());
    });
    QObject::connect(item, &QAction::triggered, action, &QAction::trigger);
    menu->addAction(item);
    return item;
}

// Keys the list leaves alone on press: the window uses Left and Right to seek and Space to play
// or pause, so they neither move the caret nor toggle a row. The type-ahead ignores the percent
// sign and the apostrophe as well.
bool isKeyTheListIgnores(int key) {
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Space:
    case Qt::Key_Percent:
    case Qt::Key_Apostrophe:
        return true;
    default:
        return false;
    }
}

} // namespace

void TfrmMain::CreatePlaylist() {
    playlistEntries = new playlist::PlaylistModel(this);
    playlistEntries->setObjectName(QStringLiteral("playlistEntries"));
    lbPlayList->setModel(playlistEntries);
    lbPlayList->setUniformItemSizes(true);
    lbPlayList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    CreatePlaylistActions();
    CreatePlaylistMenus();
    PlacePlaylistCommandsInFileMenu();
    ConnectPlaylistPanel();
}

void TfrmMain::CreatePlaylistActions() {
    actAddFile = makeAction(this, "actAddFile", QStringLiteral("Add Audio File(s)..."));
    actAddDemoPlaylist =
        makeAction(this, "actAddDemoPlaylist", QStringLiteral("Load Demo Playlist..."));
    actOpenPlaylist = makeAction(this, "actOpenPlaylist", QStringLiteral("Open Playlist..."));
    actSavePlaylistAs =
        makeAction(this, "actSavePlaylistAs", QStringLiteral("Save Playlist As..."));
    actRemoveInvalidPlaylist =
        makeAction(this, "actRemoveInvalidPlaylist", QStringLiteral("Remove Invalid Playlist..."));
    actClearRecentPlaylist =
        makeAction(this, "actClearRecentPlaylist", QStringLiteral("Clear Recent Playlist..."));
    actLocateFile = makeAction(this, "actLocateFile", QStringLiteral("Locate File"));
    actRemoveFile =
        makeAction(this, "actRemoveFile", QStringLiteral("Remove Audio File(s) from Playlist.."));
    const QString removeHint =
        QStringLiteral("<CTRL (left mouseclick)>  Select , Deselect Audio File");
    actRemoveFile->setToolTip(removeHint);
    actRemoveFile->setStatusTip(removeHint);
    actSortByName = makeAction(this, "actSortByName", QStringLiteral("Sort By Name..."));
    actClearPlaylist = makeAction(this, "actClearPlaylist", QStringLiteral("Clear Playlist..."));
    actSearchFile = makeAction(this, "actSearchFile", QString());

    const std::pair<QAction*, void (TfrmMain::*)()> handlers[] = {
        {actAddFile, &TfrmMain::actAddFileExecute},
        {actAddDemoPlaylist, &TfrmMain::actAddDemoPlaylistExecute},
        {actOpenPlaylist, &TfrmMain::actOpenPlaylistExecute},
        {actSavePlaylistAs, &TfrmMain::actSavePlaylistAsExecute},
        {actRemoveInvalidPlaylist, &TfrmMain::actRemoveInvalidPlaylistExecute},
        {actClearRecentPlaylist, &TfrmMain::actClearRecentPlaylistExecute},
        {actLocateFile, &TfrmMain::actLocateFileExecute},
        {actRemoveFile, &TfrmMain::actRemoveFileExecute},
        {actSortByName, &TfrmMain::actSortByNameExecute},
        {actClearPlaylist, &TfrmMain::actClearPlaylistExecute},
        {actSearchFile, &TfrmMain::actSearchFileExecute},
    };
    for (const auto& [action, handler] : handlers) {
        connect(action, &QAction::triggered, this, handler);
        addAction(action); // shortcuts, where the menus give them, act anywhere in the window
    }
}

void TfrmMain::CreatePlaylistMenus() {
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    pmAddFile = makeItemFor(actAddFile, PopupMenu, "pmAddFile");
    PopupMenu->addAction(actLocateFile);
    PopupMenu->addSeparator();
    PopupMenu->addAction(actRemoveFile);
    PopupMenu->addSeparator();
    PopupMenu->addAction(actSortByName);
    PopupMenu->addSeparator();
    pmOpenPlaylist = makeItemFor(actOpenPlaylist, PopupMenu, "pmOpenPlaylist");
    pmSavePlaylistAs = makeItemFor(actSavePlaylistAs, PopupMenu, "pmSavePlaylistAs");
    PopupMenu->addSeparator();
    PopupMenu->addAction(actClearPlaylist);
    connect(PopupMenu, &QMenu::aboutToShow, this, &TfrmMain::PopupMenuPopup);
    connect(lbPlayList, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        PopupMenu->popup(lbPlayList->viewport()->mapToGlobal(at));
    });

    mnuRecentPlaylist = new QMenu(QStringLiteral("Recent Playlist"), this);
    mnuRecentPlaylist->setObjectName(QStringLiteral("mnuRecentPlaylist"));
    mnuRecentPlaylist->setToolTipsVisible(true); // an item's hint is its whole path
    actRecentPlaylist = mnuRecentPlaylist->menuAction();
    actRecentPlaylist->setObjectName(QStringLiteral("actRecentPlaylist"));
    QAction** const items[] = {
        &mnuPopupRecent1, &mnuPopupRecent2, &mnuPopupRecent3, &mnuPopupRecent4, &mnuPopupRecent5,
        &mnuPopupRecent6, &mnuPopupRecent7, &mnuPopupRecent8, &mnuPopupRecent9, &mnuPopupRecent10};
    for (int slot = 0; slot < static_cast<int>(std::size(items)); ++slot) {
        QAction* item = mnuRecentPlaylist->addAction(QString());
        item->setObjectName(QStringLiteral("mnuPopupRecent%1").arg(slot + 1));
        item->setData(slot);
        item->setVisible(false);
        connect(item, &QAction::triggered, this, [this, slot] { OpenRecentPlayList(slot); });
        *items[slot] = item;
    }
    mnuRecentPlaylist->addSeparator();
    mnuPopupClearRecent = mnuRecentPlaylist->addAction(QStringLiteral("Clear Recent Playlist..."));
    mnuPopupClearRecent->setObjectName(QStringLiteral("mnuPopupClearRecent"));
    connect(mnuPopupClearRecent, &QAction::triggered, this, &TfrmMain::mnuPopupClearRecentClick);
    // The item runs the action under a caption of its own.
    mnuRecentRemoveInvalidPlaylist =
        mnuRecentPlaylist->addAction(QStringLiteral("Remove not existing Playlists"));
    mnuRecentRemoveInvalidPlaylist->setObjectName(QStringLiteral("mnuRecentRemoveInvalidPlaylist"));
    connect(mnuRecentRemoveInvalidPlaylist, &QAction::triggered, actRemoveInvalidPlaylist,
            &QAction::trigger);
    connect(actRemoveInvalidPlaylist, &QAction::changed, mnuRecentRemoveInvalidPlaylist, [this] {
        mnuRecentRemoveInvalidPlaylist->setEnabled(actRemoveInvalidPlaylist->isEnabled());
    });
}

void TfrmMain::PlacePlaylistCommandsInFileMenu() {
    QAction* const first = mnuFile->actions().value(0); // null for an empty menu: append
    mnuFile->insertAction(first, actAddFile);
    mnuFile->insertAction(first, actAddDemoPlaylist);
    mnuFile->insertSeparator(first);
    mnuFile->insertAction(first, actOpenPlaylist);
    mnuFile->insertAction(first, actSavePlaylistAs);
    mnuFile->insertAction(first, actRecentPlaylist);
    if (first)
        mnuFile->insertSeparator(first);
}

void TfrmMain::ConnectPlaylistPanel() {
    // Only the user's picks count as a selection change; the program's own settings of the
    // current row load nothing.
    // The layout makes the list as a PlaylistView.
    connect(static_cast<PlaylistView*>(lbPlayList), &PlaylistView::rowPicked, this,
            &TfrmMain::lbPlayListListClick);
    connect(lbPlayList, &QAbstractItemView::doubleClicked, this, &TfrmMain::lbPlayListListDblClick);
    lbPlayList->installEventFilter(new EventHook(this, [this](QObject*, QEvent* event) {
        switch (event->type()) {
        case QEvent::FocusIn:
            // A list with rows always has a current row, shown selected.
            if (!hasPlaylistSelection() && playlistEntries->rowsShown() > 0)
                setCurrentPlaylistEntry(-1);
            lbPlayListEnter();
            return false;
        case QEvent::KeyPress:
            return isKeyTheListIgnores(static_cast<QKeyEvent*>(event)->key());
        default:
            return false;
        }
    }));

    connect(edtSearchAudio, &QLineEdit::textChanged, this, &TfrmMain::edtSearchAudioChange);
    edtSearchAudio->installEventFilter(new EventHook(this, [this](QObject*, QEvent* event) {
        if (event->type() == QEvent::FocusIn)
            edtSearchAudioEnter();
        else if (event->type() == QEvent::KeyRelease)
            edtSearchAudioKeyUp(static_cast<QKeyEvent*>(event)->key());
        return false;
    }));

    btnClearFilter->installEventFilter(new EventHook(this, [this](QObject*, QEvent* event) {
        if (event->type() == QEvent::MouseButtonRelease &&
            btnClearFilter->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint()))
            btnClearFilterMouseUp();
        return false;
    }));
}

} // namespace brivano::app
