// The steps of a load that tie the file to its presets: its fingerprint, its record in the preset
// store, the preset list, and applying the first preset. A failure of the fingerprint or the store
// is shown in a box and ends the load before the previous stream is touched. The fingerprint is
// read on a thread of its own: this edit is kept to fingerprintAnswering and the Superseded case,
// so that it moves as it is wherever the load goes.
#include "app/Desktop.h"
#include "app/MainForm.h"
#include "presets/Fingerprint.h"
#include "presets/PresetString.h"

#include <QEventLoop>
#include <QListWidget>
#include <utility>

namespace brivano::app {

presets::FingerprintResult TfrmMain::fingerprintAnswering(const QString& path) {
    // A newer load replaces the one still reading its file.
    if (m_fingerprintJob)
        m_fingerprintJob->cancel();
    QEventLoop waiting;
    presets::FingerprintJob job(path, [&waiting] {
        QMetaObject::invokeMethod(&waiting, &QEventLoop::quit, Qt::QueuedConnection);
    });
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

TfrmMain::PresetsLoad TfrmMain::loadPresetsFor(const QString& path) {
    const presets::FingerprintResult fingerprint = fingerprintAnswering(path);
    if (fingerprint.cancelled)
        return PresetsLoad::Superseded;
    if (!fingerprint.ok()) {
        showStoreFailure(fingerprint.errorText);
        return PresetsLoad::Failed;
    }
    uniqueIdentifier = fingerprint.fingerprint;

    const presets::StoreResult added = cdsPlayList->AddFileRecord(uniqueIdentifier);
    if (added.failed()) {
        showStoreFailure(added.errorText);
        return PresetsLoad::Failed;
    }
    const presets::TextsResult stored = cdsPlayList->GetPresets(uniqueIdentifier);
    if (stored.failed()) {
        showStoreFailure(stored.errorText);
        return PresetsLoad::Failed;
    }

    lbPresets->setUpdatesEnabled(false);
    lbPresets->clear();
    presetList = stored.texts;
    for (const QString& preset : presetList)
        lbPresets->addItem(presets::PresetDisplayName(preset));
    lbPresets->setUpdatesEnabled(true);
    return PresetsLoad::Ready;
}

void TfrmMain::applyFirstPreset() {
    if (lbPresets->count() == 0)
        return;
    lbPresets->setCurrentRow(0);
    applyPreset();
}

} // namespace brivano::app
