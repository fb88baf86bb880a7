/*
 * Drives the three sliders with synthetic mouse events and key clicks inside a shown host window,
 * and checks the values they report. Probe subclasses a slider only to ask its style for the
 * handle and groove rectangles, so clicks and drags land on real thumb positions whatever style is
 * active. ValueSliderTest builds a ValueSlider with range -75..75 and step 10, spies on its
 * changed signal and keeps the drag text after each move. The tests compare the spy's reports, the
 * position and that text. The CueSlider and EqSlider tests build their own hosts.
 */
#include "app/CueSlider.h"
#include "app/EqSlider.h"
#include "app/ValueSlider.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

using namespace brivano::app;

namespace {

template <typename Slider> class Probe : public Slider {
public:
    using Slider::Slider;
    QRect handleRect() const {
        QStyleOptionSlider option;
        // initStyleOption fills the option from the slider's current value and geometry, so the
        // rectangle follows the thumb after each change.
        this->initStyleOption(&option);
        return this->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle,
                                             this);
    }
    QRect grooveRect() const {
        QStyleOptionSlider option;
        this->initStyleOption(&option);
        return this->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove,
                                             this);
    }
};

void sendMouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
    // The global point is mapped from the widget, and sendEvent delivers the event synchronously,
    // so the slider's state can be read right after the call.
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

QList<double> reports(const QSignalSpy& spy) {
    QList<double> values;
    // Collects the first argument of each emitted call, in emission order.
    for (const QList<QVariant>& call : spy)
        values.append(call.at(0).toDouble());
    return values;
}

class ValueSliderTest : public ::testing::Test {
protected:
    // The tempo slider's settings; other tests change step and snapping.
    void SetUp() override {
        m_host.resize(400, 100);
        m_slider = new Probe<ValueSlider>(&m_host);
        m_slider->setGeometry(20, 20, 282, 49);
        m_slider->setPositionRange(-75, 75, 10);
        m_slider->setShowPositionWhileDragging(true);
        m_host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_host));
        // The spy is made last, so any report caused by the setup calls is not counted.
        m_spy = std::make_unique<QSignalSpy>(m_slider, &ValueSlider::changed);
    }

    // Drags the thumb from its centre by `dx` pixels in `steps` moves, then releases.
    void drag(int dx, int steps = 4) {
        const QPoint start = m_slider->handleRect().center();
        sendMouse(m_slider, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        for (int i = 1; i <= steps; ++i) {
            // Example: dx 90 in 4 steps moves to +22, +45, +67 and +90 pixels, using integer
            // division, all before any release.
            sendMouse(m_slider, QEvent::MouseMove, start + QPoint(dx * i / steps, 0), Qt::NoButton,
                      Qt::LeftButton);
            m_dragTexts.append(m_slider->dragText());
        }
        // Counted before the release, so the test can tell that nothing was reported during the
        // moves.
        m_reportsBeforeRelease = m_spy->count();
        sendMouse(m_slider, QEvent::MouseButtonRelease, start + QPoint(dx, 0), Qt::LeftButton,
                  Qt::NoButton);
    }

    void clickAt(int x) {
        // Clicks at the thumb's height, so only x decides which side of the thumb is hit.
        const QPoint at(x, m_slider->handleRect().center().y());
        sendMouse(m_slider, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        sendMouse(m_slider, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }

    QWidget m_host;
    Probe<ValueSlider>* m_slider = nullptr;
    std::unique_ptr<QSignalSpy> m_spy;
    QStringList m_dragTexts;
    int m_reportsBeforeRelease = -1;
};

TEST_F(ValueSliderTest, ProgramSetsReportOnlyNewPositionsInsideTheRange) {
    const std::pair<double, bool> cases[] = {
        {0.0, false},   // the position it has
        {-30.0, true},  // new
        {-30.0, false}, // the same again
        {80.0, false},  // outside
        {-75.0, true},  // the minimum itself
        {-0.3, true},   // any value, not only steps
        {NAN, false},
    };
    // Holds the last reported position; a set that is not reported must leave the position
    // unchanged.
    double expected = 0.0;
    for (const auto& [position, reported] : cases) {
        m_spy->clear();
        m_slider->setPosition(position);
        if (reported)
            expected = position;
        // Example: after -30 is reported, setting -30 again reports nothing, and 80 lies outside
        // -75..75 and is dropped.
        EXPECT_EQ(m_spy->count(), reported ? 1 : 0) << position;
        EXPECT_EQ(m_slider->position(), expected) << position;
    }
}

TEST_F(ValueSliderTest, ADragReportsOnceOnReleaseAndShowsTheValueMeanwhile) {
    drag(90);
    EXPECT_EQ(m_reportsBeforeRelease, 0);
    ASSERT_EQ(m_spy->count(), 1);
    const double released = m_spy->at(0).at(0).toDouble();
    // The exact value depends on the style's pixel mapping, so only the direction of a 90 pixel
    // drag is checked.
    EXPECT_GT(released, 20.0);
    EXPECT_EQ(m_slider->position(), released);
    // The last drag text is the released position printed with no decimals.
    EXPECT_EQ(m_dragTexts.last(), QString::asprintf("%.0f", released));
    EXPECT_TRUE(m_slider->dragText().isEmpty()) << "the tool tip goes with the release";
}

TEST_F(ValueSliderTest, PressAndReleaseOnTheThumbReportsTheSamePosition) {
    m_slider->setPosition(-30);
    m_spy->clear();
    // Zero steps means a press and a release at the thumb centre with no move in between.
    drag(0, 0);
    EXPECT_EQ(reports(*m_spy), QList<double>{-30.0});
}

TEST_F(ValueSliderTest, UserMovesSnapOnlyWhenAsked) {
    drag(37); // free: lands between steps
    const double free = m_slider->position();
    // A free drag leaves a fractional position, so the remainder by 1 is not zero.
    EXPECT_NE(std::fmod(free, 1.0), 0.0) << free;

    m_slider->setPositionRange(0, 100, 10); // as the volume
    m_slider->setSnapToSteps(true);
    m_slider->setPosition(50);
    m_spy->clear();
    drag(37);
    ASSERT_EQ(m_spy->count(), 1);
    // With snapping, a drag ends on a multiple of the step 10.
    EXPECT_EQ(std::fmod(m_slider->position(), 10.0), 0.0) << m_slider->position();
    EXPECT_GT(m_slider->position(), 50.0);

    m_spy->clear();
    // Snapping applies to user moves only; a value set by the program keeps its fraction.
    m_slider->setPosition(57.5); // set by the program: kept as given
    EXPECT_EQ(reports(*m_spy), QList<double>{57.5});
}

TEST_F(ValueSliderTest, AClickBesideTheThumbMovesOneStepTowardTheClick) {
    const QRect handle = m_slider->handleRect();
    clickAt(handle.right() + 40);
    clickAt(handle.right() + 40); // the thumb moved a little; still right of it
    // Each click moves one step from 0, to 10 and then 20, instead of jumping to the click point.
    EXPECT_EQ(reports(*m_spy), (QList<double>{10.0, 20.0}));

    m_slider->setPosition(-0.3);
    m_spy->clear();
    clickAt(m_slider->handleRect().left() - 30);
    ASSERT_EQ(m_spy->count(), 1);
    // The step is added to the position as it is: -0.3 - 10 = -10.3, not snapped to -10.
    EXPECT_NEAR(m_slider->position(), -10.3, 1e-9);
}

TEST_F(ValueSliderTest, TakesTheFocusButNoKeyMovesIt) {
    // The arrow keys are the window's: Right steps the position, it must not also step the tempo.
    m_slider->setPosition(-30);
    m_spy->clear();
    m_slider->setFocus();
    EXPECT_TRUE(m_slider->hasFocus());
    for (Qt::Key key : {Qt::Key_Right, Qt::Key_Left, Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp,
                        Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End})
        QTest::keyClick(m_slider, key);
    // None of the eight keys may report or move the slider.
    EXPECT_EQ(m_spy->count(), 0);
    EXPECT_EQ(m_slider->position(), -30.0);
}

TEST_F(ValueSliderTest, RightButtonIsReportedWithoutMovingTheSlider) {
    QSignalSpy right(m_slider, &ValueSlider::rightButtonReleased);
    QSignalSpy pressed(m_slider, &ValueSlider::mousePressed);
    QSignalSpy released(m_slider, &ValueSlider::mouseReleased);
    // 60 pixels right of the thumb centre, where a left click would step the position.
    const QPoint beside = m_slider->handleRect().center() + QPoint(60, 0);
    sendMouse(m_slider, QEvent::MouseButtonPress, beside, Qt::RightButton, Qt::RightButton);
    sendMouse(m_slider, QEvent::MouseButtonRelease, beside, Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(right.count(), 1);
    ASSERT_EQ(pressed.count(), 1);
    // mousePressed carries the button that was pressed, here the right one.
    EXPECT_EQ(pressed.at(0).at(0).value<Qt::MouseButton>(), Qt::RightButton);
    EXPECT_EQ(released.count(), 1);
    EXPECT_EQ(m_spy->count(), 0);
    EXPECT_EQ(m_slider->position(), 0.0);
}

TEST(CueSlider, AClickPutsTheThumbUnderTheMouseAfterReportingThePress) {
    QWidget host;
    host.resize(600, 60);
    auto* slider = new Probe<CueSlider>(&host);
    slider->setGeometry(10, 10, 548, 26);
    slider->setRange(0, 200);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

    QStringList order;
    QObject::connect(slider, &CueSlider::mousePressed, [&] { order << "press"; });
    QObject::connect(slider, &QSlider::valueChanged, [&](int v) { order << QString::number(v); });
    QObject::connect(slider, &CueSlider::mouseReleased, [&] { order << "release"; });

    const QRect groove = slider->grooveRect();
    // Three quarters along the groove of range 0..200 gives about 150; the tolerance of 4 allows
    // for the style's margins.
    const QPoint at(groove.left() + groove.width() * 3 / 4, groove.center().y());
    sendMouse(slider, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    // The press leaves the slider down, so a following move would drag it.
    EXPECT_TRUE(slider->isSliderDown()) << "the click goes on as a drag";
    sendMouse(slider, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);

    // Exactly one value change, reported after the press and before the release.
    ASSERT_EQ(order.size(), 3);
    EXPECT_EQ(order.first(), "press");
    EXPECT_NEAR(order[1].toInt(), 150, 4);
    EXPECT_EQ(order.last(), "release");
    EXPECT_EQ(slider->cursor().shape(), Qt::PointingHandCursor);
}

TEST(EqSlider, KeysNeverMoveItAndTheRightButtonIsReported) {
    QWidget host;
    auto* slider = new EqSlider(&host);
    slider->setGeometry(0, 0, 30, 117);
    slider->setRange(0, 19);
    slider->setValue(4);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QSignalSpy right(slider, &EqSlider::rightButtonReleased);
    QSignalSpy changes(slider, &QSlider::valueChanged);
    // (15, 20) lies inside the 30 by 117 slider.
    sendMouse(slider, QEvent::MouseButtonPress, {15, 20}, Qt::RightButton, Qt::RightButton);
    sendMouse(slider, QEvent::MouseButtonRelease, {15, 20}, Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(right.count(), 1);
    EXPECT_EQ(changes.count(), 0);
    // ClickFocus lets a click give it focus; setFocus then makes sure the key clicks reach it.
    EXPECT_EQ(slider->focusPolicy(), Qt::ClickFocus);
    slider->setFocus();
    for (Qt::Key key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home,
                        Qt::Key_End, Qt::Key_Left, Qt::Key_Right})
        QTest::keyClick(slider, key);
    // The value set before showing stays, whichever key was pressed.
    EXPECT_EQ(slider->value(), 4);
    EXPECT_EQ(changes.count(), 0);
}

} // namespace
