// The "Practice" dialog: the routine of the loop (pause, count-in, number of passes, speed
// trainer). Its controls take only values within the routine's ranges. Tapping "Tap" (or Ctrl+T)
// four times or more sets the count-in's beats per minute.
#pragma once

#include "practice/PracticeRoutine.h"

#include <QDialog>
#include <QElapsedTimer>

class QCheckBox;
class QDoubleSpinBox;
class QGroupBox;
class QPushButton;
class QSpinBox;

namespace brivano::app {

class PracticeDialog : public QDialog {
    Q_OBJECT
public:
    explicit PracticeDialog(QWidget* parent = nullptr);

    void setSettings(const practice::RoutineSettings& settings);
    practice::RoutineSettings settings() const;
    // A tap at `ms` on a steady clock (the Tap button uses the dialog's own).
    void tapAt(std::int64_t ms);

private:
    QDoubleSpinBox* spPause = nullptr;
    QSpinBox* spClicks = nullptr;
    QSpinBox* spBpm = nullptr;
    QPushButton* btnTap = nullptr;
    QCheckBox* cbEveryPass = nullptr;
    QSpinBox* spPasses = nullptr;
    QGroupBox* gbTrainer = nullptr;
    QSpinBox* spTrainerStart = nullptr;
    QSpinBox* spTrainerTarget = nullptr;
    QSpinBox* spTrainerStep = nullptr;
    QSpinBox* spCleanPasses = nullptr;
    QCheckBox* cbStopAtTarget = nullptr;
    QElapsedTimer m_clock;
    practice::TapTempo m_tap;
};

} // namespace brivano::app
