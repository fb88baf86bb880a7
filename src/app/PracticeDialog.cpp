/*
 * Builds the practice routine form and converts between its controls and a RoutineSettings value:
 * setSettings fills every control and settings() reads them all back. The constructor ends by
 * loading the default settings. Each spin box takes its limits from the routine's ranges, so
 * values read back stay inside them. Taps from the button or Ctrl+T carry the time on the dialog's
 * own steady clock to TapTempo, which sets the beat once it has a tempo.
 */
#include "app/PracticeDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QVBoxLayout>

namespace brivano::app {

namespace {

// Range is any type with minimum and maximum members; the parent takes ownership of the box, and
// the object name lets the box be found by name.
template <typename Box, typename Range> Box* makeBox(QWidget* parent, const char* name, Range r) {
    auto* box = new Box(parent);
    box->setObjectName(QLatin1String(name));
    // setValue later clamps to this range, so a stored value outside it shows as the nearest
    // limit, e.g. a beat one above the maximum reads as the maximum.
    box->setRange(r.minimum, r.maximum);
    // Typed text beyond the range is not taken; the box keeps its last good value.
    box->setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    return box;
}

} // namespace

PracticeDialog::PracticeDialog(QWidget* parent) : QDialog(parent) {
    using namespace practice;
    setObjectName(QStringLiteral("frmPractice"));
    setWindowTitle(QStringLiteral("Practice"));

    spPause = makeBox<QDoubleSpinBox>(this, "spPause", kPauseRange);
    spPause->setDecimals(1);
    spPause->setSingleStep(0.1);
    spPause->setSuffix(QStringLiteral(" s"));
    spClicks = makeBox<QSpinBox>(this, "spClicks", kClicksRange);
    spBpm = makeBox<QSpinBox>(this, "spBpm", kBpmRange);
    spBpm->setSuffix(QStringLiteral(" bpm"));
    btnTap = new QPushButton(QStringLiteral("&Tap"), this);
    btnTap->setObjectName(QStringLiteral("btnTap"));
    btnTap->setToolTip(QStringLiteral("Tap four times or more to set the beat (Ctrl+T)"));
    cbEveryPass = new QCheckBox(QStringLiteral("Count in before &every pass"), this);
    cbEveryPass->setObjectName(QStringLiteral("cbEveryPass"));
    spPasses = makeBox<QSpinBox>(this, "spPasses", kPassesRange);
    // Shown instead of the number when the box sits at its minimum, so the lowest passes value
    // reads as endless.
    spPasses->setSpecialValueText(QStringLiteral("endless"));

    gbTrainer = new QGroupBox(QStringLiteral("&Speed trainer"), this);
    gbTrainer->setObjectName(QStringLiteral("gbTrainer"));
    // A checkable group box also enables or disables the controls inside it, and its checked state
    // is what settings() stores as trainerOn.
    gbTrainer->setCheckable(true);
    spTrainerStart = makeBox<QSpinBox>(gbTrainer, "spTrainerStart", kTrainerTempoRange);
    spTrainerTarget = makeBox<QSpinBox>(gbTrainer, "spTrainerTarget", kTrainerTempoRange);
    spTrainerStep = makeBox<QSpinBox>(gbTrainer, "spTrainerStep", kTrainerStepRange);
    for (QSpinBox* tempo : {spTrainerStart, spTrainerTarget, spTrainerStep})
        tempo->setSuffix(QStringLiteral(" %"));
    spCleanPasses = makeBox<QSpinBox>(gbTrainer, "spCleanPasses", kCleanPassesRange);
    cbStopAtTarget = new QCheckBox(QStringLiteral("Stop &at the target (else hold it)"), gbTrainer);
    cbStopAtTarget->setObjectName(QStringLiteral("cbStopAtTarget"));

    auto* beat = new QHBoxLayout;
    beat->addWidget(spBpm);
    beat->addWidget(btnTap);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Pause before each pass:"), spPause);
    form->addRow(QStringLiteral("&Count-in clicks:"), spClicks);
    form->addRow(QStringLiteral("&Beat:"), beat);
    form->addRow(QString(), cbEveryPass);
    form->addRow(QStringLiteral("&Number of passes:"), spPasses);
    auto* trainer = new QFormLayout(gbTrainer);
    trainer->addRow(QStringLiteral("Start tempo:"), spTrainerStart);
    trainer->addRow(QStringLiteral("Target tempo:"), spTrainerTarget);
    trainer->addRow(QStringLiteral("Step:"), spTrainerStep);
    trainer->addRow(QStringLiteral("Clean passes per step:"), spCleanPasses);
    trainer->addRow(QString(), cbStopAtTarget);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    auto* column = new QVBoxLayout(this);
    column->addLayout(form);
    column->addWidget(gbTrainer);
    column->addWidget(buttons);

    // Started once, here, so all taps are measured on one clock counted from the dialog's
    // creation.
    m_clock.start();
    connect(btnTap, &QPushButton::clicked, this, [this] { tapAt(m_clock.elapsed()); });
    auto* tapKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_T), this);
    connect(tapKey, &QShortcut::activated, this, [this] { tapAt(m_clock.elapsed()); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Puts the controls in a known state; a caller's setSettings later overwrites every field set
    // here.
    setSettings(RoutineSettings{});
}

void PracticeDialog::setSettings(const practice::RoutineSettings& s) {
    spPause->setValue(s.pauseSeconds);
    spClicks->setValue(s.countInClicks);
    spBpm->setValue(s.countInBpm);
    cbEveryPass->setChecked(s.countInEveryPass);
    spPasses->setValue(s.passes);
    gbTrainer->setChecked(s.trainerOn);
    spTrainerStart->setValue(s.trainerStart);
    spTrainerTarget->setValue(s.trainerTarget);
    spTrainerStep->setValue(s.trainerStep);
    spCleanPasses->setValue(s.cleanPassesPerStep);
    cbStopAtTarget->setChecked(s.stopAtTarget);
}

practice::RoutineSettings PracticeDialog::settings() const {
    practice::RoutineSettings s;
    // Read back as the controls show them, which the ranges have already clamped.
    s.pauseSeconds = spPause->value();
    s.countInClicks = spClicks->value();
    s.countInBpm = spBpm->value();
    s.countInEveryPass = cbEveryPass->isChecked();
    s.passes = spPasses->value();
    s.trainerOn = gbTrainer->isChecked();
    s.trainerStart = spTrainerStart->value();
    s.trainerTarget = spTrainerTarget->value();
    s.trainerStep = spTrainerStep->value();
    s.cleanPassesPerStep = spCleanPasses->value();
    s.stopAtTarget = cbStopAtTarget->isChecked();
    return s;
}

void PracticeDialog::tapAt(std::int64_t ms) {
    // TapTempo answers with no value until enough taps are in, so early taps leave the beat as it
    // was; a reported tempo outside the beat range is clamped by the spin box.
    if (const std::optional<int> bpm = m_tap.tap(ms))
        spBpm->setValue(*bpm);
}

} // namespace brivano::app
