/*
 * Shows a running export in a non-modal dialog: begin names the file, sets the bar to zero and
 * shows the window, showProgress moves the bar, and reject turns Cancel, Esc and the close button
 * into a cancelRequested signal without closing anything.
 */
#include "app/ExportProgress.h"

#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace brivano::app {

namespace {

// The bar runs from 0 to kSteps, so a fraction keeps tenths of a percent: 0.4567 becomes
// lround(456.7) = 457.
constexpr int kSteps = 1000;

} // namespace

TfrmExportProgress::TfrmExportProgress(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmExportProgress"));
    setWindowTitle(QStringLiteral("Exporting"));
    setModal(false);
    setMinimumWidth(360);

    lblExportFile = new QLabel(this);
    lblExportFile->setObjectName(QStringLiteral("lblExportFile"));
    lblExportFile->setTextFormat(Qt::PlainText);
    pbExport = new QProgressBar(this);
    pbExport->setObjectName(QStringLiteral("pbExport"));
    pbExport->setRange(0, kSteps);
    btnExportStop = new QPushButton(QStringLiteral("Cancel"), this);
    btnExportStop->setObjectName(QStringLiteral("btnExportStop"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblExportFile);
    layout->addWidget(pbExport);
    layout->addWidget(btnExportStop, 0, Qt::AlignRight);
    connect(btnExportStop, &QPushButton::clicked, this, &TfrmExportProgress::reject);
}

void TfrmExportProgress::begin(const QString& path) {
    lblExportFile->setText(QStringLiteral("Exporting ") + QFileInfo(path).fileName());
    pbExport->setValue(0);
    // A reject for an earlier export left Cancel disabled, so each new export enables it again.
    btnExportStop->setEnabled(true);
    show();
}

void TfrmExportProgress::showProgress(double fraction) {
    // Fractions outside 0..1 are clamped first: -0.2 shows an empty bar and 1.3 shows a full one.
    pbExport->setValue(static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * kSteps)));
}

// QDialog::reject is not called, so the dialog neither hides nor records a result here; disabling
// the button keeps a second click from sending the request again.
void TfrmExportProgress::reject() {
    // Esc or the close button: the export stops; the window goes when it has ended.
    btnExportStop->setEnabled(false);
    emit cancelRequested();
}

} // namespace brivano::app
