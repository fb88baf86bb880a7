// The steps of a load that show the file's presets: its fingerprint, read on a thread of its own
// while the window keeps answering, the preset list filled from the session's preset strings, and
// applying the first preset.
#include "app/Desktop.h"
#include "app/MainForm.h"
#include "presets/PresetString.h"

#include <QEventLoop>
#include <QListWidget>
#include <utility>

namespace brivano::app {

presets::FingerprintResult TfrmMain::fingerprintAnswering(const QString& path,
                                                          std::function<void()> alsoRun) {
    // A newer load replaces the one still reading its file.
    if (m_fingerprintJob)
        m_fingerprintJob->cancel();
    QEventLoop waiting;
    presets::FingerprintJob job(
        path,
        [&waiting] {
            QMetaObject::invokeMethod(&waiting, &QEventLoop::quit, Qt::QueuedConnection);
        },
        std::move(alsoRun));
    // Files of a few hundred megabytes are read within this time: the load then goes on exactly
    // as if it had read the file itself, with no event handled in between.
    constexpr std::chrono::milliseconds kQuietWait{50};
    if (job.waitFor(kQuietWait))
        return job.result();

    // A larger file: the window keeps answering (painting, the close box, a new selection) until
    // the fingerprint is ready. The nested loop also ends when the application quits.
    presets::FingerprintJob* const outer = std::exchange(m_fingerprintJob, &job);
    waiting.exec();
    m_fingerprintJob = outer;
    if (!job.waitFor(std::chrono::milliseconds::zero())) {
        job.cancel();
        presets::FingerprintResult cancelled;
        cancelled.cancelled = true;
        return cancelled;
    }
    return job.result();
}

void TfrmMain::ShowPresetList() {
    lbPresets->setUpdatesEnabled(false);
    lbPresets->clear();
    for (const QString& preset : m_session->presetStrings())
        lbPresets->addItem(presets::PresetDisplayName(preset));
    lbPresets->setUpdatesEnabled(true);
}

void TfrmMain::applyFirstPreset() {
    if (lbPresets->count() == 0)
        return;
    lbPresets->setCurrentRow(0);
    applyPreset();
}

} // namespace brivano::app
