// The running export: its file, a progress bar and Cancel. Not modal, so that the window and
// playback go on; closing it cancels the export, as Cancel does.
#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace brivano::app {

class TfrmExportProgress : public QDialog {
    Q_OBJECT
public:
    explicit TfrmExportProgress(QWidget* parent = nullptr);

    // Shows the dialog at 0 % for the file `path`.
    void begin(const QString& path);
    void showProgress(double fraction);

    QLabel* lblExportFile = nullptr;
    QProgressBar* pbExport = nullptr;
    QPushButton* btnExportStop = nullptr;

signals:
    void cancelRequested();

protected:
    void reject() override;
};

} // namespace brivano::app
