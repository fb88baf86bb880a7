/*
 * A window-modal dialog for choosing what to export: the whole file or the loop region repeated,
 * the file type and the stretcher. prepare() sets the region text, which choices are enabled and
 * the defaults before each show. showRepeatsEnabled enables the repeat count only while the loop
 * region is chosen. OK accepts the dialog and then emits chosen with choice(), which reads the
 * controls into a practice::ExportChoice.
 */
#include "app/ExportDialog.h"

#include "app/RadioGroup.h"
#include "audio/AudioEngine.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace brivano::app {

namespace {

// Indexed by the combo box position, so the order must match the items added to cbFormat.
constexpr render::OutputFormat kFormats[] = {render::OutputFormat::Wav, render::OutputFormat::Flac,
                                             render::OutputFormat::Mp3, render::OutputFormat::Opus};

QString MinutesSeconds(std::int64_t frames) {
    // Frames are turned into whole milliseconds, rounding down. Example: 83456 ms gives
    // "1:23.456", with seconds padded to two digits and milliseconds to three.
    const std::int64_t ms = frames * 1000 / audio::kSampleRate;
    return QStringLiteral("%1:%2.%3")
        .arg(ms / 60000)
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

} // namespace

QString RegionText(std::int64_t startFrame, std::int64_t endFrame) {
    return MinutesSeconds(startFrame) + QStringLiteral(" - ") + MinutesSeconds(endFrame);
}

TfrmExport::TfrmExport(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmExport"));
    setWindowTitle(QStringLiteral("Export Audio"));
    // Window-modal: only the parent window is blocked while the dialog is open.
    setWindowModality(Qt::WindowModal);

    rgPassage = new RadioGroup(QStringLiteral("[ Export ]"),
                               {QStringLiteral("Whole file"), QStringLiteral("Loop region")}, this);
    rgPassage->setObjectName(QStringLiteral("rgPassage"));
    rgPassage->setItemIndex(0);

    lblRepeats = new QLabel(QStringLiteral("Loop region played:"), this);
    lblRepeats->setObjectName(QStringLiteral("lblRepeats"));
    spnRepeats = new QSpinBox(this);
    spnRepeats->setObjectName(QStringLiteral("spnRepeats"));
    // At least one play of the region; the upper limit comes from the practice module.
    spnRepeats->setRange(1, practice::kMaxExportRepeats);
    spnRepeats->setSuffix(QStringLiteral(" times"));
    lblRepeats->setBuddy(spnRepeats);
    lblExportRoutine = new QLabel(this);
    lblExportRoutine->setObjectName(QStringLiteral("lblExportRoutine"));
    // Hidden until prepare() gives it a non-empty note.
    lblExportRoutine->hide();

    lblFormat = new QLabel(QStringLiteral("File type:"), this);
    lblFormat->setObjectName(QStringLiteral("lblFormat"));
    cbFormat = new QComboBox(this);
    cbFormat->setObjectName(QStringLiteral("cbFormat"));
    cbFormat->addItems({QStringLiteral("WAV (16-bit)"), QStringLiteral("FLAC (16-bit)"),
                        QStringLiteral("MP3 (192 kbit/s)"), QStringLiteral("Opus (128 kbit/s)")});
    lblFormat->setBuddy(cbFormat);

    rgExportStretch = new RadioGroup(QStringLiteral("[ Stretch ]"),
                                     {QStringLiteral("Standard"), QStringLiteral("Finer")}, this);
    rgExportStretch->setObjectName(QStringLiteral("rgExportStretch"));

    btnExportOK = new QPushButton(QStringLiteral("OK"), this);
    btnExportOK->setObjectName(QStringLiteral("btnExportOK"));
    btnExportOK->setDefault(true);
    btnExportCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnExportCancel->setObjectName(QStringLiteral("btnExportCancel"));

    auto* values = new QGridLayout;
    values->addWidget(lblRepeats, 0, 0);
    values->addWidget(spnRepeats, 0, 1);
    values->addWidget(lblExportRoutine, 1, 0, 1, 2);
    values->addWidget(lblFormat, 2, 0);
    values->addWidget(cbFormat, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnExportOK);
    buttons->addWidget(btnExportCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(rgPassage);
    layout->addLayout(values);
    layout->addWidget(rgExportStretch);
    layout->addLayout(buttons);

    // Repeats follow the passage choice; showRepeatsEnabled rereads itemIndex instead of trusting
    // the toggled value.
    connect(rgPassage->button(0), &QRadioButton::toggled, this, &TfrmExport::showRepeatsEnabled);
    connect(btnExportOK, &QPushButton::clicked, this, [this] {
        // accept() hides the dialog first, so receivers of chosen act after it has closed.
        accept();
        emit chosen(choice());
    });
    connect(btnExportCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmExport::prepare(const QString& regionText, bool regionExportable, bool loopOn,
                         const QString& routineNote) {
    lblExportRoutine->setText(routineNote);
    lblExportRoutine->setVisible(!routineNote.isEmpty());
    rgPassage->button(1)->setText(QStringLiteral("Loop region ") + regionText);
    rgPassage->button(1)->setEnabled(regionExportable);
    // The loop region is preselected only when it can be exported and the loop is on; otherwise
    // the whole file is.
    rgPassage->setItemIndex(regionExportable && loopOn ? 1 : 0);
    // Finer by default; a build without it offers only the Standard one.
    const bool finer = practice::DefaultExportStretcher() == audio::StretchEngine::Finer;
    rgExportStretch->button(1)->setEnabled(finer);
    // Finer is selected only when it is the default; otherwise it is disabled and Standard is
    // selected.
    rgExportStretch->setItemIndex(finer ? 1 : 0);
    // Called here as well because setItemIndex may not toggle button 0, for example when the index
    // is unchanged.
    showRepeatsEnabled();
}

practice::ExportChoice TfrmExport::choice() const {
    practice::ExportChoice c;
    c.passage = rgPassage->itemIndex() == 1 ? practice::ExportPassage::LoopRegion
                                            : practice::ExportPassage::WholeFile;
    c.repeats = spnRepeats->value();
    // The clamp keeps the index within kFormats; an empty combo box reports -1, which becomes WAV.
    c.format = kFormats[std::clamp(cbFormat->currentIndex(), 0, 3)];
    c.stretcher = rgExportStretch->itemIndex() == 1 ? audio::StretchEngine::Finer
                                                    : audio::StretchEngine::Standard;
    return c;
}

void TfrmExport::showRepeatsEnabled() {
    const bool region = rgPassage->itemIndex() == 1;
    lblRepeats->setEnabled(region);
    spnRepeats->setEnabled(region);
    // The routine note dims along with the repeat count when the whole file is chosen.
    lblExportRoutine->setEnabled(region);
}

} // namespace brivano::app
