// The steps of a load that show the file's presets: the preset list filled from the session's
// preset strings, and applying the first preset.
#include "app/MainForm.h"
#include "presets/PresetString.h"

#include <QListWidget>

namespace brivano::app {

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
