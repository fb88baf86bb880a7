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
// The router also hands the window its key releases, one for each physical press of a key
// (setReleaseHandler).
//
// GUI thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>
#include <set>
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

    // `handler` runs once for each key pressed and let go in the window, when it is let go, with
    // the control the release went to (the window itself when no control has the focus); the
    // control gets the release as well. Releases that end no press of the window are not passed
    // on: one whose press went to another window (Enter that confirmed a dialog, which closed
    // before the key came up), a release marked as auto-repeated, and the release of each
    // release/press pair with one time stamp that a held key repeats with on X11, where the
    // window system does not always mark them. To see whether such a press follows, a release
    // that carries a time stamp is handed on kRepeatPairWait after it came, or as soon as
    // another key event comes; one without (time stamp 0) cannot be paired and is handed on at
    // once, before the control gets it.
    using ReleaseHandler = std::function<void(int key, QWidget* receiver)>;
    void setReleaseHandler(ReleaseHandler handler);
    static constexpr std::chrono::milliseconds kRepeatPairWait{25};

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct ContextMenu {
        QWidget* owner;
        QMenu* menu;
        std::function<void()> beforeItem;
    };
    enum class Mode { Look, Act };

    struct Stamp {
        int key;
        quint64 timestamp;
        bool operator==(const Stamp&) const = default;
    };
    struct PendingRelease {
        Stamp stamp;
        QPointer<QWidget> receiver;
    };

    // True when the key is taken; in Act mode the matching command also runs.
    bool route(const QKeyEvent& key, Mode mode);

    // The widget a key of the window goes to, which is the first to see it; its parents may see
    // the same event again.
    QWidget* keyReceiver() const;
    void trackPress(const QKeyEvent& key, bool inWindow);
    void trackRelease(const QKeyEvent& key, QWidget* receiver, bool inWindow);
    void handOnPendingRelease();

    QMainWindow* m_window;
    std::vector<ContextMenu> m_contextMenus;
    ReleaseHandler m_releaseHandler;
    // Keys whose press the window saw and whose release has not come yet.
    std::set<int> m_keysDown;
    // The last release that carried a time stamp, in any window: a press with the same key and
    // stamp is the second half of a repeat pair.
    std::optional<Stamp> m_lastRelease;
    std::optional<PendingRelease> m_pending;
    QTimer m_pendingTimer;
};

} // namespace brivano::app
