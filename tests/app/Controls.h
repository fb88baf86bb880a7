// Reaching the window's controls the Qt way: by object name, as a user-facing tool would, rather
// than through the window's members.
#pragma once

#include <QString>
#include <QWidget>
#include <gtest/gtest.h>

namespace brivano::testing {

// The window's control of that type and object name; a test failure (and null) without one.
template <typename Control> Control* FindControl(const QObject& window, const char* objectName) {
    Control* found = window.findChild<Control*>(QString::fromLatin1(objectName));
    EXPECT_NE(found, nullptr) << "no control " << objectName;
    return found;
}

} // namespace brivano::testing
