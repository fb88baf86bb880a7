// Each file's own pitch and equaliser: the two "save" buttons write them into the file's record,
// and applying a preset puts them back when the preference asks for it. The tempo is never
// remembered per file.
#include "app/EqSlider.h"
#include "app/EqSource.h"
#include "app/MainForm.h"
#include "app/ValueSlider.h"
#include "presets/EqPitchText.h"

#include <QCheckBox>

namespace brivano::app {

void TfrmMain::btnSavePitchMouseUp() {
    savePitch();
}

void TfrmMain::btnSaveEQMouseUp() {
    saveEQ();
}

void TfrmMain::savePitch() {
    // With nothing loaded there is no record to write to.
    if (uniqueIdentifier.isEmpty())
        return;
    const presets::StoreResult stored =
        cdsPlayList->StorePitch(uniqueIdentifier, presets::NumberText(tbPitch->position()),
                                presets::NumberText(tbCents->position()));
    if (stored.failed())
        showStoreFailure(stored.errorText);
}

void TfrmMain::saveEQ() {
    if (uniqueIdentifier.isEmpty())
        return;
    std::array<int, presets::kEqBandCount> bands{};
    const auto sliders = eqSliders();
    for (std::size_t band = 0; band < bands.size(); ++band)
        bands[band] = sliders[band]->value();
    const presets::StoreResult stored =
        cdsPlayList->StoreEQ(uniqueIdentifier, presets::EqTexts(bands, chkEQ->isChecked()));
    if (stored.failed())
        showStoreFailure(stored.errorText);
}

void TfrmMain::restoreEqAndPitch() {
    const presets::TextsResult read = cdsPlayList->GetEQAndPitch(uniqueIdentifier);
    if (read.failed()) {
        showStoreFailure(read.errorText);
        return;
    }
    eqAndPitchList = read.texts;
    const std::optional<presets::StoredEqAndPitch> stored = presets::ReadEqAndPitch(eqAndPitchList);
    if (!stored)
        return;

    // Set by value, so the sliders' own handlers take the values to the stream and the status
    // bar; a value outside a slider's range leaves that slider alone.
    if (stored->pitch)
        tbPitch->setPosition(*stored->pitch);
    if (stored->cents)
        tbCents->setPosition(*stored->cents);

    if (!stored->eqOn) {
        ShowEqSource(*chkEQ, *vsEQB0, QString(), QString());
        return;
    }
    // Ticked without the box's click action: the equaliser follows at the next start of playback
    // or click on the box, as after any load.
    chkEQ->setChecked(true);
    ShowEqSource(*chkEQ, *vsEQB0, QStringLiteral("S"), QStringLiteral("EQ from song"));
    const auto sliders = eqSliders();
    for (std::size_t band = 0; band < sliders.size(); ++band)
        if (stored->bands[band])
            sliders[band]->setValue(*stored->bands[band]);
}

} // namespace brivano::app
