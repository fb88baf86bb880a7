// The real desktop's message boxes, read while they are open and then closed.
#include "app/QtDesktop.h"
#include "app/AppTexts.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

struct ShownBox {
    bool shown = false;
    QString caption;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Runs `show`, which opens one modal message box, reads the box as soon as it is open and closes
// it, so that `show` returns.
ShownBox readBox(const std::function<void()>& show) {
    ShownBox seen;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen = {true, box->windowTitle(), box->text(), box->textFormat(), box->icon()};
        box->done(QDialog::Rejected);
    });
    poll.start();
    show();
    return seen;
}

TEST(QtDesktop, BoxesShowTextAsWrittenWithTheirCaptionAndIcon) {
    brivano::app::QtDesktop desktop;
    // What a broken update server may send in place of a version: it must not be rendered.
    const QString html = QStringLiteral("<html><body>Error</body></html>");
    const QString title = QString::fromLatin1(brivano::app::kApplicationTitle);
    const struct {
        const char* name;
        std::function<void()> show;
        QString caption;
        QMessageBox::Icon icon;
    } cases[] = {
        {"notice", [&] { desktop.showNotice(nullptr, html); }, title, QMessageBox::NoIcon},
        {"error", [&] { desktop.showError(nullptr, QString(), html); }, QStringLiteral("Error"),
         QMessageBox::Critical},
        {"error with a caption", [&] { desktop.showError(nullptr, title, html); }, title,
         QMessageBox::Critical},
        {"error without icon", [&] { desktop.showIconlessError(nullptr, html); },
         QStringLiteral("Error"), QMessageBox::NoIcon},
        {"question", [&] { EXPECT_FALSE(desktop.confirm(nullptr, html)); }, title,
         QMessageBox::Question},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ShownBox box = readBox(c.show);
        ASSERT_TRUE(box.shown);
        EXPECT_EQ(box.format, Qt::PlainText);
        EXPECT_EQ(box.text, html);
        EXPECT_EQ(box.caption, c.caption);
        EXPECT_EQ(box.icon, c.icon);
    }
}

} // namespace
