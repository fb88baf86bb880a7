// The "Export Audio..." dialog: what to export (the whole file, or the loop region repeated a
// number of times), the file type and the stretcher. Window-modal without a nested event loop:
// OK announces the choice, Cancel and closing announce nothing. The choices stay for the next
// export.
#pragma once

#include "practice/ExportPlan.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace brivano::app {

class RadioGroup;

class TfrmExport : public QDialog {
    Q_OBJECT
public:
    explicit TfrmExport(QWidget* parent = nullptr);

    // Before showing: the loop region as text ("0:03.250 - 0:05.810"), whether the pointers
    // enclose a passage at all, whether the loop is on (then the region is offered first), and
    // what the practice routine adds to the region's passes (see ExportRoutineNote; empty: no
    // line).
    void prepare(const QString& regionText, bool regionExportable, bool loopOn,
                 const QString& routineNote = QString());
    practice::ExportChoice choice() const;

    RadioGroup* rgPassage = nullptr; // "Whole file" (0), "Loop region ..." (1)
    QLabel* lblRepeats = nullptr;
    QSpinBox* spnRepeats = nullptr;
    QLabel* lblExportRoutine = nullptr; // what the routine adds to the loop region's passes
    QLabel* lblFormat = nullptr;
    QComboBox* cbFormat = nullptr;         // WAV, FLAC, MP3, Opus
    RadioGroup* rgExportStretch = nullptr; // "Standard" (0), "Finer" (1)
    QPushButton* btnExportOK = nullptr;
    QPushButton* btnExportCancel = nullptr;

signals:
    void chosen(const brivano::practice::ExportChoice& choice);

private:
    void showRepeatsEnabled();
};

// The text of a loop region for the dialog: both pointers to the millisecond.
QString RegionText(std::int64_t startFrame, std::int64_t endFrame);

} // namespace brivano::app
