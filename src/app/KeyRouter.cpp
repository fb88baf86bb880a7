#include "app/KeyRouter.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <utility>

namespace brivano::app {

namespace {

QKeyCombination combinationOf(const QKeyEvent& key) {
    // The keypad's keys count as the main keyboard's.
    return QKeyCombination(key.modifiers() & ~Qt::KeypadModifier, Qt::Key(key.key()));
}

bool hasShortcut(const QAction* action, QKeyCombination combination) {
    for (const QKeySequence& sequence : action->shortcuts()) {
        if (sequence.count() == 1 && sequence[0] == combination)
            return true;
    }
    return false;
}

// The first visible item of a menu bar or menu, submenus included, that has the shortcut.
QAction* findInMenu(const QList<QAction*>& items, QKeyCombination combination) {
    for (QAction* item : items) {
        if (item->isSeparator() || !item->isVisible())
            continue;
        if (QMenu* submenu = item->menu()) {
            if (QAction* found = findInMenu(submenu->actions(), combination))
                return found;
        } else if (hasShortcut(item, combination)) {
            return item;
        }
    }
    return nullptr;
}

bool isWithin(const QWidget* widget, const QWidget* owner) {
    return widget && (widget == owner || owner->isAncestorOf(widget));
}

} // namespace

KeyRouter::KeyRouter(QMainWindow* window) : QObject(window), m_window(window) {
    m_pendingTimer.setSingleShot(true);
    m_pendingTimer.setInterval(kRepeatPairWait);
    connect(&m_pendingTimer, &QTimer::timeout, this, &KeyRouter::handOnPendingRelease);
    qApp->installEventFilter(this);
}

void KeyRouter::addContextMenu(QWidget* owner, QMenu* menu, std::function<void()> beforeItem) {
    m_contextMenus.push_back({owner, menu, std::move(beforeItem)});
}

void KeyRouter::showOnly(QAction* action) {
    // Active only while the action's own widget has the focus, which none of the window's
    // actions or menu items ever holds.
    action->setShortcutContext(Qt::WidgetShortcut);
}

void KeyRouter::setReleaseHandler(ReleaseHandler handler) {
    m_releaseHandler = std::move(handler);
}

QWidget* KeyRouter::keyReceiver() const {
    QWidget* focus = m_window->focusWidget();
    return focus ? focus : m_window;
}

void KeyRouter::trackPress(const QKeyEvent& key, bool inWindow) {
    const Stamp stamp{key.key(), key.timestamp()};
    if (stamp.timestamp != 0 && m_lastRelease == stamp) {
        // A held key: its release a moment ago was no release. A release that waits for this
        // press is void and the key is still down; one that was passed by stays passed by.
        if (m_pending && m_pending->stamp == stamp) {
            m_pending.reset();
            m_pendingTimer.stop();
            m_keysDown.insert(stamp.key);
        }
        return;
    }
    handOnPendingRelease(); // it came first
    if (key.isAutoRepeat())
        return;
    if (inWindow)
        m_keysDown.insert(stamp.key);
    else
        m_keysDown.erase(stamp.key);
}

void KeyRouter::trackRelease(const QKeyEvent& key, QWidget* receiver, bool inWindow) {
    handOnPendingRelease(); // it came first
    if (key.isAutoRepeat())
        return;
    const Stamp stamp{key.key(), key.timestamp()};
    if (stamp.timestamp != 0)
        m_lastRelease = stamp;
    const bool pressedHere = m_keysDown.erase(stamp.key) > 0;
    if (!inWindow || !pressedHere || !m_releaseHandler)
        return;
    if (stamp.timestamp == 0) {
        m_releaseHandler(stamp.key, receiver);
        return;
    }
    m_pending = PendingRelease{stamp, receiver};
    m_pendingTimer.start();
}

void KeyRouter::handOnPendingRelease() {
    if (!m_pending)
        return;
    const PendingRelease release = *std::exchange(m_pending, std::nullopt);
    m_pendingTimer.stop();
    if (m_releaseHandler)
        m_releaseHandler(release.stamp.key, release.receiver ? release.receiver.data() : m_window);
}

bool KeyRouter::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return false;
    const auto& key = *static_cast<const QKeyEvent*>(event);
    const bool inWindow = widget->window() == m_window;
    // In the window each key event counts once, as it reaches its receiver; the parents it is
    // passed on to see it again. Elsewhere counting it again changes nothing.
    if (type != QEvent::ShortcutOverride && (!inWindow || widget == keyReceiver())) {
        if (type == QEvent::KeyPress)
            trackPress(key, inWindow);
        else
            trackRelease(key, widget, inWindow);
    }
    if (!inWindow || type == QEvent::KeyRelease)
        return false;
    if (type == QEvent::ShortcutOverride) {
        if (!route(key, Mode::Look))
            return false;
        // Accepted, the key comes back as a key press, which the router then takes.
        event->accept();
        return true;
    }
    return route(key, Mode::Act);
}

bool KeyRouter::route(const QKeyEvent& key, Mode mode) {
    const QKeyCombination combination = combinationOf(key);
    const QWidget* focus = QApplication::focusWidget();
    const bool act = mode == Mode::Act;

    for (const ContextMenu& context : m_contextMenus) {
        if (!isWithin(focus, context.owner))
            continue;
        if (QAction* item = findInMenu(context.menu->actions(), combination)) {
            if (act) {
                if (context.beforeItem)
                    context.beforeItem();
                if (item->isEnabled())
                    item->trigger();
            }
            return true;
        }
    }

    if (QAction* item = findInMenu(m_window->menuBar()->actions(), combination)) {
        if (act && item->isEnabled())
            item->trigger();
        return true;
    }

    for (QAction* action : m_window->actions()) {
        if (action->isEnabled() && hasShortcut(action, combination)) {
            if (act)
                action->trigger();
            return true;
        }
    }
    return false;
}

} // namespace brivano::app
