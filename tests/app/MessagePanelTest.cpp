/*
 * Checks the message panel that CreateMsgBox adds to a host widget: it starts hidden, stays pinned
 * to the host's bottom-right corner, and its auto-hide depends on how ShowMsgBox, HideMsgBox and
 * PendingMsgBoxTimer share one pending timer. A notice with a positive duration gets a fresh
 * single-shot timer, and the previous timer is stopped and can no longer hide anything. A zero
 * duration leaves no timer. Timers are fired by invoking their timeout signal, so the tests never
 * wait out real intervals.
 */
#include "app/MessagePanel.h"

#include <QPointer>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <gtest/gtest.h>

using namespace brivano::app;

namespace {

// Fires a pending auto-hide timer now instead of waiting for it.
void fire(QTimer* timer) {
    ASSERT_NE(timer, nullptr);
    // Invoking timeout by name runs its connected slots as if the interval had elapsed, without
    // touching the timer's own state.
    QMetaObject::invokeMethod(timer, "timeout");
}

class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        // Returning false passes the paint on to the widget, so counting never changes what is
        // drawn.
        return false;
    }
};

class MessagePanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_host.resize(907, 496);
        m_host.show();
        // The host must be on screen before the panel is made, so the panel is placed against the
        // host's real size.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_host));
        m_panel = CreateMsgBox(&m_host);
    }

    QWidget m_host;
    QTextEdit* m_panel = nullptr;
};

TEST_F(MessagePanelTest, SitsHiddenInTheBottomRightCornerAndFollowsIt) {
    EXPECT_TRUE(m_panel->isHidden());
    EXPECT_TRUE(m_panel->isReadOnly());
    // x is 907 - 350 = 557, flush with the right edge; y is 496 - 75 - 20 = 401, which leaves 20
    // pixels below the panel.
    EXPECT_EQ(m_panel->geometry(), QRect(557, 401, 350, 75));
    EXPECT_EQ(m_panel->palette().color(QPalette::Base), QColor(166, 202, 240));
    EXPECT_TRUE(m_panel->font().bold());
    EXPECT_EQ(m_panel->font().pointSize(), 10);

    m_host.resize(1000, 600);
    // Only the host is resized, yet the panel moves: 1000 - 350 = 650 and 600 - 75 - 20 = 505.
    EXPECT_EQ(m_panel->geometry(), QRect(650, 505, 350, 75));
}

TEST_F(MessagePanelTest, OnlyLowerAndUpperCaseBreakTagsBreakLines) {
    // Only the exact spellings <br> and <BR> become newlines; mixed case stays literal, and a tag
    // alone still gives one newline.
    const std::pair<const char*, const char*> cases[] = {
        {"Start Audio position greater<br>than End Audio position",
         "Start Audio position greater\nthan End Audio position"},
        {"one<BR>two<br>three", "one\ntwo\nthree"},
        {"mixed<Br>case<bR>stays", "mixed<Br>case<bR>stays"},
        {"<br>", "\n"},
    };
    for (const auto& [text, shown] : cases) {
        // Duration 0 sets no timer, so each case simply replaces the previous text.
        ShowMsgBox(m_panel, text, 0);
        EXPECT_EQ(m_panel->toPlainText(), QString(shown)) << text;
    }
}

TEST_F(MessagePanelTest, IsPaintedBeforeShowReturns) {
    PaintCounter counter, frame;
    // A QTextEdit draws its text on the viewport, so that is where paints are counted; the frame's
    // count only goes into the failure message.
    m_panel->viewport()->installEventFilter(&counter);
    m_panel->installEventFilter(&frame);
    ShowMsgBox(m_panel, "Loading Playlist...", 0);
    EXPECT_TRUE(m_panel->isVisible());
    // No event loop runs between ShowMsgBox and this check, so any counted paint happened inside
    // ShowMsgBox.
    EXPECT_GT(counter.paints, 0) << frame.paints;
}

TEST_F(MessagePanelTest, NoticeHidesItselfAfterItsDuration) {
    ShowMsgBox(m_panel, "Audio file not found!", 1500);
    QTimer* timer = PendingMsgBoxTimer();
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_TRUE(timer->isSingleShot());
    EXPECT_EQ(timer->interval(), 1500);
    EXPECT_TRUE(m_panel->isVisible());

    // The QPointer turns null once the timer object is destroyed, which the end of the test relies
    // on.
    QPointer<QTimer> guard(timer);
    fire(timer);
    EXPECT_FALSE(m_panel->isVisible());
    EXPECT_EQ(PendingMsgBoxTimer(), nullptr);
    // Flushing deferred deletes shows that the fired timer was scheduled for deletion rather than
    // kept.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull()) << "the fired timer is released";
}

TEST_F(MessagePanelTest, ASecondNoticeKeepsItsOwnFullDuration) {
    ShowMsgBox(m_panel, "No Audio", 1000);
    // Held through a QPointer because the next ShowMsgBox may delete this timer; the later checks
    // on it run only if it survives.
    QPointer<QTimer> first = PendingMsgBoxTimer();
    ShowMsgBox(m_panel, "Playlist not found!", 1500);
    QTimer* second = PendingMsgBoxTimer();

    EXPECT_EQ(m_panel->toPlainText(), "Playlist not found!");
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first.data());
    EXPECT_EQ(second->interval(), 1500);
    EXPECT_TRUE(second->isActive());
    // The first notice's timer is stopped and cut off: even if it fired, nothing would be hidden.
    if (first) {
        EXPECT_FALSE(first->isActive());
        fire(first);
    }
    EXPECT_TRUE(m_panel->isVisible());
    EXPECT_EQ(PendingMsgBoxTimer(), second);

    fire(second);
    EXPECT_FALSE(m_panel->isVisible());
}

TEST_F(MessagePanelTest, DurationZeroStaysUntilHiddenOrReplaced) {
    ShowMsgBox(m_panel, "Loading Playlist...", 0);
    EXPECT_EQ(PendingMsgBoxTimer(), nullptr);
    // Running pending events proves that no hide is queued for a zero-duration notice.
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_panel->isVisible());

    ShowMsgBox(m_panel, "No Audio", 1000);
    EXPECT_EQ(m_panel->toPlainText(), "No Audio");
    // HideMsgBox hides at once, whatever timer the notice had.
    HideMsgBox(m_panel);
    EXPECT_FALSE(m_panel->isVisible());
}

TEST_F(MessagePanelTest, HideLeavesTheTimerAndANewNoticeCancelsIt) {
    ShowMsgBox(m_panel, "No Audio selected", 1500);
    QPointer<QTimer> old = PendingMsgBoxTimer();
    HideMsgBox(m_panel);
    EXPECT_FALSE(m_panel->isVisible());
    EXPECT_EQ(PendingMsgBoxTimer(), old.data()) << "hiding does not cancel the auto-hide";
    ASSERT_TRUE(old);
    EXPECT_TRUE(old->isActive());

    // Even a zero-duration notice stops the old timer and clears the pending one, so the leftover
    // auto-hide cannot take the new notice down.
    ShowMsgBox(m_panel, "Loading Playlist...", 0);
    EXPECT_EQ(PendingMsgBoxTimer(), nullptr);
    if (old) {
        EXPECT_FALSE(old->isActive());
        fire(old);
    }
    EXPECT_TRUE(m_panel->isVisible()) << "the new notice is not hidden early";
}

TEST_F(MessagePanelTest, ANoticeShownWhileTheTimerHidesKeepsItsOwnTimer) {
    // Hiding lets pending events run; a notice posted before the timer fired is shown then.
    ShowMsgBox(m_panel, "No Audio", 1000);
    QTimer* first = PendingMsgBoxTimer();
    // The queued call runs only when events are next processed, which happens during the first
    // timer's hide.
    QMetaObject::invokeMethod(
        &m_host, [this] { ShowMsgBox(m_panel, "Audio file not found!", 1500); },
        Qt::QueuedConnection);
    // Firing hides the panel, and the queued ShowMsgBox runs along the way; the checks below show
    // that the hide neither cleared the new timer nor removed the new text.
    fire(first);
    QTimer* second = PendingMsgBoxTimer();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_TRUE(second->isActive());
    EXPECT_TRUE(m_panel->isVisible());
    EXPECT_EQ(m_panel->toPlainText(), "Audio file not found!");
}

} // namespace
