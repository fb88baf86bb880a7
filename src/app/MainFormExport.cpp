// "Export Audio..." in the File menu: the loaded file, or the loop region repeated, rendered with
// the session's sound values into a file chosen in a save dialog, on a worker thread while the
// window and playback go on. The file appears whole when the export is done, or not at all.
#include "app/Desktop.h"
#include "app/ExportDialog.h"
#include "app/ExportProgress.h"
#include "app/MainForm.h"
#include "app/MessagePanel.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>

namespace brivano::app {

namespace {

// How long the panel shows how an export ended.
constexpr int kExportNoticeMs = 4000;

QString NameFilter(render::OutputFormat format) {
    const QString extension = QLatin1String(render::extensionOf(format));
    return extension.toUpper() + QStringLiteral(" audio (*.") + extension + QLatin1Char(')');
}

} // namespace

// Adds the command to mnuFile, so it must run after CreateMenus has built that menu. It must also
// run before anything calls UpdateExportCommand, which dereferences mnuExportAudio and
// m_exportJob.
void TfrmMain::CreateExport() {
    // In the File menu after the playlist commands, set apart from the preset data.
    mnuExportAudio = new QAction(QStringLiteral("Export Audio..."), this);
    mnuExportAudio->setObjectName(QStringLiteral("mnuExportAudio"));
    // The command goes just above the preset-data command when that one exists, and otherwise just
    // above Preferences.
    QAction* const before = mnuLocatePresetData ? mnuLocatePresetData : mnuPreferences;
    mnuFile->insertAction(before, mnuExportAudio);
    // insertSeparator puts the separator before the same action, which is after the new command.
    // The menu therefore reads: Export Audio..., separator, then the anchor.
    mnuFile->insertSeparator(before);
    connect(mnuExportAudio, &QAction::triggered, this, &TfrmMain::mnuExportAudioClick);

    // These four connections form the path of one export. The dialog's choice goes to
    // ExportChosen, which starts the job. The job's progress goes to the progress window. A cancel
    // from that window goes back to the job. The job's end goes to ExportFinished.
    frmExport = new TfrmExport(this);
    connect(frmExport, &TfrmExport::chosen, this, &TfrmMain::ExportChosen);
    frmExportProgress = new TfrmExportProgress(this);
    m_exportJob = new practice::ExportJob(this);
    connect(m_exportJob, &practice::ExportJob::progressed, frmExportProgress,
            &TfrmExportProgress::showProgress);
    connect(frmExportProgress, &TfrmExportProgress::cancelRequested, m_exportJob,
            &practice::ExportJob::cancel);
    connect(m_exportJob, &practice::ExportJob::finished, this, &TfrmMain::ExportFinished);
    // A stream loaded or lost re-evaluates whether the command is enabled.
    connect(m_session.get(), &practice::PracticeSession::streamChanged, this,
            &TfrmMain::UpdateExportCommand);
    UpdateExportCommand();
}

void TfrmMain::UpdateExportCommand() {
    // Enabled only with a stream open and no export running, so at most one job runs at a time.
    mnuExportAudio->setEnabled(m_session->hasStream() && !m_exportJob->running());
}

void TfrmMain::mnuExportAudioClick() {
    // The command is disabled then.
    if (!m_session->hasStream() || m_exportJob->running())
        return;
    // The dialog gets the region as text, whether the loop region can be exported, whether the
    // preset loop is on and repeating, and a note on the routine. Its answer comes back later
    // through the chosen signal, not from open().
    frmExport->prepare(RegionText(m_session->startFrame(), m_session->endFrame()),
                       practice::LoopRegionExportable(*m_session),
                       m_session->presetLoop() && m_session->repeat(),
                       practice::ExportRoutineNote(m_session->routine()));
    frmExport->open();
}

void TfrmMain::ExportChosen(const practice::ExportChoice& choice) {
    const QString source = m_session->sourcePath();
    FileDialogRequest request;
    request.title = QStringLiteral("Export Audio");
    // The save dialog opens in the folder of the last successful export, or in the source file's
    // folder before the first one.
    request.directory =
        m_exportFolder.isEmpty() ? QFileInfo(source).absolutePath() : m_exportFolder;
    request.fileName = practice::ExportFileName(source, m_session->tempo(), m_session->pitch(),
                                                m_session->cents(), choice.format);
    request.nameFilters = {NameFilter(choice.format)};
    request.defaultSuffix = QLatin1String(render::extensionOf(choice.format));
    const QString chosen = m_desktop.saveFileName(this, request);
    if (chosen.isEmpty())
        return;

    practice::ExportChoice made = choice;
    // ExportTargetPath can change the format in made, so that copy and not the const choice is
    // handed on to the render options.
    const QString target = practice::ExportTargetPath(chosen, &made.format);
    QString why;
    // An empty result means the session and target cannot be rendered, and the reason is in why.
    const auto options = practice::ExportRenderOptions(*m_session, made, target, &why);
    if (!options) {
        m_desktop.showError(this, QString(),
                            QStringLiteral("Cannot export to ") + target + QStringLiteral(":\r\n") +
                                why);
        return;
    }
    // The folder is remembered only once the options are valid, so a refused target does not move
    // the next dialog.
    m_exportFolder = QFileInfo(target).absolutePath();
    m_exportJob->start(*options);
    frmExportProgress->begin(target);
    // Called after start, so running() is true and the command greys out until the job finishes.
    UpdateExportCommand();
}

void TfrmMain::ExportFinished(const practice::ExportOutcome& outcome) {
    frmExportProgress->hide();
    // The job has ended here, so the command becomes available again when a stream is open.
    UpdateExportCommand();
    const QString name = QFileInfo(outcome.path).fileName();
    switch (outcome.kind) {
    // A success shows only the file name in the message panel, while a failure below names the
    // full path.
    case practice::ExportOutcome::Kind::Written:
        ShowMsgBox(msgbox, QStringLiteral("Exported to ") + name, kExportNoticeMs);
        break;
    case practice::ExportOutcome::Kind::Cancelled:
        ShowMsgBox(msgbox, QStringLiteral("Export cancelled: no file was written."),
                   kExportNoticeMs);
        break;
    case practice::ExportOutcome::Kind::Failed:
        m_desktop.showError(this, QString(),
                            QStringLiteral("The export to ") + outcome.path +
                                QStringLiteral(" failed: ") + outcome.error +
                                QStringLiteral(".\r\nNo file was written; an older file of "
                                               "that name is unchanged."));
        break;
    }
}

} // namespace brivano::app
