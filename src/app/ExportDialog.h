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
    // enclose a passage at all, and whether the loop is on (then the region is offered first).
    void prepare(const QString& regionText, bool regionExportable, bool loopOn);
    practice::ExportChoice choice() const;

    RadioGroup* rgPassage = nullptr; // "Whole file" (0), "Loop region ..." (1)
    QLabel* lblRepeats = nullptr;
    QSpinBox* spnRepeats = nullptr;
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
