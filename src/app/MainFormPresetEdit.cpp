// Naming, saving and clearing presets: the preset-name field with its typing filter, "Save
// Preset", renaming with Enter or "ok", and "Clear Preset".
#include "app/LedDisplay.h"
#include "app/MainForm.h"
#include "app/MessagePanel.h"
#include "presets/PresetName.h"
#include "presets/StoreSchema.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace brivano::app {

void TfrmMain::handKeysToTransport() {
    // The keys go back to the player: the window itself takes them, since the transport buttons
    // never hold the focus (a focused Play button would take Space as a click of its own on top
    // of the window's key handling, and a focused "Save Preset" would save again).
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
}

bool TfrmMain::edtPresetNameKeyPress(const QKeyEvent* event) {
    const int key = event->key();
    // Enter acts on its release (edtPresetNameKeyUp).
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        return true;
    // Editing keys (Backspace, Delete, arrows, Home, End...) and editing shortcuts pass; a paste is
    // cleaned by the field's validator.
    if (key >= Qt::Key_Escape ||
        (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    const QString typed = event->text();
    const qsizetype insertAt = edtPresetName->hasSelectedText() ? edtPresetName->selectionStart()
                                                                : edtPresetName->cursorPosition();
    const qsizetype replaced = edtPresetName->selectedText().size();
    const int maxLength = presets::MaxPresetNameLength(startPointer(), endPointer());
    for (const QChar c : typed) {
        if (presets::AcceptTypedNameCharacter(c, edtPresetName->text(), insertAt, replaced,
                                              maxLength))
            continue;
        if (presets::IsLeadingSpace(c, insertAt))
            ShowMsgBox(msgbox, QLatin1String(presets::kLeadingSpaceMessage),
                       presets::kLeadingSpaceMessageMs);
        return true;
    }
    return false;
}

void TfrmMain::edtPresetNameKeyUp(int key) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        renamePreset();
}

void TfrmMain::btnChangePresetMouseUp() {
    renamePreset();
}

void TfrmMain::renamePreset() {
    QListWidgetItem* const item = lbPresets->currentItem();
    if (!item)
        return;
    const QString name = edtPresetName->text();
    if (name.startsWith(QLatin1Char(' '))) {
        ShowMsgBox(msgbox, QLatin1String(presets::kLeadingSpaceMessage),
                   presets::kLeadingSpaceMessageMs);
        return;
    }
    // Only the list shows the new name; the next "Save Preset" of this preset stores it.
    item->setText(name);
    handKeysToTransport();
}

void TfrmMain::btnStorePresetClick() {
    const int row = lbPresets->currentRow();
    if (!presetsActive() || row < 0)
        return;
    const presets::PresetToSave save =
        presets::PresetForSave(edtPresetName->text(), startPointer(), endPointer());
    if (!save.errorMessage.isEmpty()) {
        ShowMsgBox(msgbox, save.errorMessage, presets::kLeadingSpaceMessageMs);
        return;
    }
    ledPositionStart->setDigitColor(kLedGreen);
    ledPositionEnd->setDigitColor(kLedGreen);

    if (row < presetList.size())
        presetList[row] = save.presetString;
    const presets::StoreResult stored =
        cdsPlayList->StorePreset(uniqueIdentifier, row + 1, save.presetString);
    if (stored.failed()) {
        showStoreFailure(stored.errorText);
        return;
    }
    lbPresets->item(row)->setText(save.name);
    edtPresetName->setText(save.name);
    handKeysToTransport();
}

void TfrmMain::btnClearPresetMouseUp() {
    clearPreset();
}

void TfrmMain::clearPreset() {
    const int row = lbPresets->currentRow();
    if (!presetsActive() || row < 0)
        return;
    // The store keeps the preset; a new load brings it back unless it is saved over.
    lbPresets->item(row)->setText(presets::DefaultPresetName(row + 1));
    if (row < presetList.size())
        presetList[row] = QString();
    lbPresetsClick();
}

} // namespace brivano::app
