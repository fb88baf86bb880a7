// The steps of a load that tie the file to its presets: its fingerprint, its record in the preset
// store, the preset list, and applying the first preset. A failure of the fingerprint or the store
// is shown in a box and ends the load before the previous stream is touched.
#include "app/Desktop.h"
#include "app/MainForm.h"
#include "presets/Fingerprint.h"
#include "presets/PresetString.h"

#include <QListWidget>

namespace brivano::app {

bool TfrmMain::loadPresetsFor(const QString& path) {
    const presets::FingerprintResult fingerprint = presets::FileFingerprint(path);
    if (!fingerprint.ok()) {
        showStoreFailure(fingerprint.errorText);
        return false;
    }
    uniqueIdentifier = fingerprint.fingerprint;

    const presets::StoreResult added = cdsPlayList->AddFileRecord(uniqueIdentifier);
    if (added.failed()) {
        showStoreFailure(added.errorText);
        return false;
    }
    const presets::TextsResult stored = cdsPlayList->GetPresets(uniqueIdentifier);
    if (stored.failed()) {
        showStoreFailure(stored.errorText);
        return false;
    }

    lbPresets->setUpdatesEnabled(false);
    lbPresets->clear();
    presetList = stored.texts;
    for (const QString& preset : presetList)
        lbPresets->addItem(presets::PresetDisplayName(preset));
    lbPresets->setUpdatesEnabled(true);
    return true;
}

void TfrmMain::applyFirstPreset() {
    if (lbPresets->count() == 0)
        return;
    lbPresets->setCurrentRow(0);
    applyPreset();
}

} // namespace brivano::app
