#include "app/KeyRouter.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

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

bool KeyRouter::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
        return false;
    const auto* widget = qobject_cast<const QWidget*>(watched);
    if (!widget || widget->window() != m_window)
        return false;
    const auto& key = *static_cast<const QKeyEvent*>(event);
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
