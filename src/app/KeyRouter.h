// Routes the main window's shortcut keys in one fixed order:
//   1. while the focus is in a control that has a context menu: that menu's item shortcuts (a
//      hook runs first, which may enable or disable the items);
//   2. the menu bar's item shortcuts, submenus included;
//   3. the window's own action list.
// A match in 1 or 2 takes the key even when its item is disabled, so the key never reaches the
// focused control; a match in 3 takes it only when the action runs.
//
// Qt's own shortcut handling differs on both counts: it lets a disabled item's key through to
// the focused control and knows no context-menu shortcuts. The router therefore sees each key of
// the window before Qt's shortcut map does (it watches the application's events, since the key
// goes to whichever control has the focus). The actions keep their shortcuts for the menus to
// show, with a context that Qt itself never fires.
//
// GUI thread only.
#pragma once

#include <QObject>

#include <functional>
#include <vector>

class QAction;
class QKeyEvent;
class QMainWindow;
class QMenu;
class QWidget;

namespace brivano::app {

class KeyRouter : public QObject {
public:
    // Starts watching the keys of `window` (a child of it: it ends with the window).
    explicit KeyRouter(QMainWindow* window);

    // The context menu of `owner`: its items' shortcuts come first while the focus is in owner.
    // `beforeItem` runs each time one of them matches, before the item's command.
    void addContextMenu(QWidget* owner, QMenu* menu, std::function<void()> beforeItem);

    // Makes the shortcuts of `action` shown in menus only: Qt does not fire them by itself.
    static void showOnly(QAction* action);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct ContextMenu {
        QWidget* owner;
        QMenu* menu;
        std::function<void()> beforeItem;
    };
    enum class Mode { Look, Act };

    // True when the key is taken; in Act mode the matching command also runs.
    bool route(const QKeyEvent& key, Mode mode);

    QMainWindow* m_window;
    std::vector<ContextMenu> m_contextMenus;
};

} // namespace brivano::app
