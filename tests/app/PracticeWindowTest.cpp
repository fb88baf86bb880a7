// The Practice dialog's limits and tap tempo, and the window's wiring of the routine: the menu
// item and its key open the dialog and hand the routine to the session, M and B reach the
// trainer, and the status bar tells the routine's progress while it plays.
#include "app/Controls.h"
#include "app/PlayerFixture.h"
#include "app/PracticeDialog.h"
#include "app/StatusBar.h"
#include "practice/PracticeSession.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

using namespace brivano;
using namespace brivano::testing;
using app::PracticeDialog;
using practice::RoutineSettings;

namespace {

// Replaces the text of `box` by typing, as the user would, and leaves it.
void typeInto(QAbstractSpinBox* box, const QString& text) {
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Tab);
    box->interpretText();
}

TEST(PracticeDialogTest, ControlsRefuseValuesOutOfRange) {
    PracticeDialog d;
    d.show();
    struct Case {
        const char* box;
        const char* typed;
        double minimum;
        double maximum;
    };
    const Case cases[] = {
        {"spPause", "12", 0, 10},
        {"spPause", "-1", 0, 10},
        {"spClicks", "9", 0, 8},
        {"spBpm", "301", 30, 300},
        {"spBpm", "12", 30, 300},
        {"spPasses", "100", 0, 99},
        {"spTrainerStart", "-80", -75, 75},
        {"spTrainerTarget", "76", -75, 75},
        {"spTrainerStep", "0", 1, 50},
        {"spCleanPasses", "21", 1, 20},
    };
    for (const Case& c : cases) {
        auto* box = FindControl<QAbstractSpinBox>(d, c.box);
        ASSERT_NE(box, nullptr);
        double value = 0;
        double minimum = 0;
        double maximum = 0;
        typeInto(box, QString::fromLatin1(c.typed));
        if (auto* dbl = qobject_cast<QDoubleSpinBox*>(box)) {
            value = dbl->value();
            minimum = dbl->minimum();
            maximum = dbl->maximum();
        } else {
            auto* whole = static_cast<QSpinBox*>(box);
            value = whole->value();
            minimum = whole->minimum();
            maximum = whole->maximum();
        }
        EXPECT_EQ(minimum, c.minimum) << c.box;
        EXPECT_EQ(maximum, c.maximum) << c.box;
        EXPECT_GE(value, c.minimum) << c.box << " typed " << c.typed;
        EXPECT_LE(value, c.maximum) << c.box << " typed " << c.typed;
        EXPECT_TRUE(practice::IsValid(d.settings())) << c.box << " typed " << c.typed;
    }
}

TEST(PracticeDialogTest, ShowsARoutineAndGivesItBackAndTapsTheBeat) {
    PracticeDialog d;
    RoutineSettings r;
    r.pauseSeconds = 1.5;
    r.countInClicks = 4;
    r.countInBpm = 90;
    r.countInEveryPass = false;
    r.passes = 12;
    r.trainerOn = true;
    r.trainerStart = -40;
    r.trainerTarget = -5;
    r.trainerStep = 7;
    r.cleanPassesPerStep = 3;
    r.stopAtTarget = true;
    d.setSettings(r);
    EXPECT_EQ(d.settings(), r);

    for (std::int64_t ms : {10'000, 10'400, 10'800, 11'200})
        d.tapAt(ms);
    EXPECT_EQ(FindControl<QSpinBox>(d, "spBpm")->value(), 150);
}

class PracticeWindowTest : public PlayerFixture {};

TEST_F(PracticeWindowTest, TheMenuItemHandsTheRoutineToTheSessionAndTheKeysReachTheTrainer) {
    app::TfrmMain& w = loaded();
    practice::PracticeSession& s = w.session();
    s.applyPreset(0, false);
    s.setPointers(audio::kSampleRate, 2 * audio::kSampleRate);
    s.setPresetLoop(true);

    // The dialog is modal: it is filled in and confirmed once it shows.
    QTimer::singleShot(0, [&w] {
        auto* d = FindControl<PracticeDialog>(w, "frmPractice");
        ASSERT_NE(d, nullptr);
        FindControl<QDoubleSpinBox>(*d, "spPause")->setValue(0.5);
        FindControl<QGroupBox>(*d, "gbTrainer")->setChecked(true);
        FindControl<QSpinBox>(*d, "spTrainerStart")->setValue(-30);
        FindControl<QSpinBox>(*d, "spTrainerStep")->setValue(10);
        d->accept();
    });
    FindControl<QAction>(w, "actPractice")->trigger();
    EXPECT_TRUE(s.routine().trainerOn);
    EXPECT_EQ(s.routine().pauseSeconds, 0.5);
    EXPECT_EQ(s.tempo(), -30.0);

    s.setRepeat(true); // plays the loop
    tickPosition();
    auto* sb = FindControl<app::StatusBar>(w, "sb");
    EXPECT_EQ(sb->panelText(app::kPanelTransport), "Pass 1 at 70 % -> 100 %");

    releaseKey(Qt::Key_B);
    EXPECT_EQ(s.tempo(), -40.0) << "B backs off";
    EXPECT_EQ(sb->panelText(app::kPanelTransport), "Pass 1 at 60 % -> 100 %");
    releaseKey(Qt::Key_M);
    advance(1.5 / 0.6 + 0.2); // the pass at 60 % and into the pause
    tickPosition();
    EXPECT_EQ(s.routinePass(), 2);
    EXPECT_EQ(s.tempo(), -40.0) << "a missed pass does not step";
}

} // namespace
