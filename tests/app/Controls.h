// Reaching the window's controls the Qt way: by object name, as a user-facing tool would, rather
// than through the window's members.
#pragma once

#include "app/EqSlider.h"

#include <QAction>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <gtest/gtest.h>

namespace brivano::testing {

// The window's control of that type and object name; a test failure (and null) without one.
template <typename Control> Control* FindControl(const QObject& window, const char* objectName) {
    Control* found = window.findChild<Control*>(QString::fromLatin1(objectName));
    EXPECT_NE(found, nullptr) << "no control " << objectName;
    return found;
}

// The equaliser's sliders vsEQB0..vsEQB7 in band order.
inline std::array<app::EqSlider*, 8> EqSliders(const QObject& window) {
    std::array<app::EqSlider*, 8> bands{};
    for (int band = 0; band < 8; ++band)
        bands[band] = FindControl<app::EqSlider>(
            window, QStringLiteral("vsEQB%1").arg(band).toLatin1().constData());
    return bands;
}

// The "Recent Playlist" submenu's slot items mnuPopupRecent1..mnuPopupRecent10 in slot order.
inline std::array<QAction*, 10> RecentItems(const QObject& window) {
    std::array<QAction*, 10> items{};
    for (int slot = 0; slot < 10; ++slot)
        items[slot] = FindControl<QAction>(
            window, QStringLiteral("mnuPopupRecent%1").arg(slot + 1).toLatin1().constData());
    return items;
}

// The recent playlists as the submenu offers them: each slot's path (its hint shows the path as
// it is, where the caption doubles an "&"), empty for a hidden slot.
inline QStringList RecentPlaylistsShown(const QObject& window) {
    QStringList shown;
    for (const QAction* item : RecentItems(window))
        shown.append(item && item->isVisible() ? item->toolTip() : QString());
    return shown;
}

} // namespace brivano::testing
