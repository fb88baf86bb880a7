// Presets in the main window: the store opened at creation, the steps of a load that tie the file
// to its presets, the preset list with its events, and applying the selected preset.
#include "app/AppTexts.h"
#include "app/Desktop.h"
#include "app/EventHook.h"
#include "app/LedDisplay.h"
#include "app/MainForm.h"
#include "app/MessagePanel.h"
#include "app/PreferencesDialog.h"
#include "app/PresetNameValidator.h"
#include "presets/PresetName.h"
#include "presets/StoreStartup.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

namespace brivano::app {

namespace {

bool IsEnterKey(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Runs `handler` on every release of a mouse button on `button`, whichever button it is.
void OnMouseUp(TfrmMain* window, QPushButton* button, void (TfrmMain::*handler)()) {
    button->installEventFilter(new EventHook(button, [window, handler](QObject*, QEvent* event) {
        if (event->type() == QEvent::MouseButtonRelease)
            (window->*handler)();
        return false;
    }));
}

} // namespace

void TfrmMain::CreatePresets() {
    connect(lbPresets, &QListWidget::clicked, this, &TfrmMain::lbPresetsClick);
    connect(lbPresets, &QListWidget::doubleClicked, this, &TfrmMain::lbPresetsDblClick);
    lbPresets->installEventFilter(new EventHook(this, [this](QObject*, QEvent* event) {
        if (event->type() == QEvent::FocusIn)
            lbPresetsEnter();
        else if (event->type() == QEvent::KeyPress)
            return lbPresetsKey(static_cast<QKeyEvent*>(event));
        return false;
    }));

    new PresetNameValidator(edtPresetName, [this] {
        return presets::MaxPresetNameLength(m_session->startSecond(), m_session->endSecond());
    });
    edtPresetName->installEventFilter(new EventHook(this, [this](QObject*, QEvent* event) {
        if (event->type() == QEvent::KeyPress)
            return edtPresetNameKeyPress(static_cast<QKeyEvent*>(event));
        if (event->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (!key->isAutoRepeat())
                edtPresetNameKeyUp(key->key());
        }
        return false;
    }));
    connect(btnStorePreset, &QPushButton::clicked, this, &TfrmMain::btnStorePresetClick);
    OnMouseUp(this, btnChangePreset, &TfrmMain::btnChangePresetMouseUp);
    OnMouseUp(this, btnClearPreset, &TfrmMain::btnClearPresetMouseUp);
    OnMouseUp(this, btnSavePitch, &TfrmMain::btnSavePitchMouseUp);
    OnMouseUp(this, btnSaveEQ, &TfrmMain::btnSaveEQMouseUp);

    connect(btnStartPosition, &QPushButton::clicked, this, &TfrmMain::btnStartPositionClick);
    connect(btnStartMin, &QPushButton::clicked, this, &TfrmMain::btnStartMinClick);
    connect(btnStartPlus, &QPushButton::clicked, this, &TfrmMain::btnStartPlusClick);
    connect(btnEndPosition, &QPushButton::clicked, this, &TfrmMain::btnEndPositionClick);
    connect(btnEndMin, &QPushButton::clicked, this, &TfrmMain::btnEndMinClick);
    connect(btnEndPlus, &QPushButton::clicked, this, &TfrmMain::btnEndPlusClick);

    // In the File menu after the recent playlists, set apart from "Preferences".
    mnuLocatePresetData = new QAction(QStringLiteral("Locate Preset Data File"), this);
    mnuLocatePresetData->setObjectName(QStringLiteral("mnuLocatePresetData"));
    connect(mnuLocatePresetData, &QAction::triggered, this, &TfrmMain::mnuLocatePresetDataClick);
    mnuFile->insertAction(mnuPreferences, mnuLocatePresetData);
    mnuFile->insertSeparator(mnuPreferences);
}

bool TfrmMain::OpenPresetStore() {
    presets::OpenedStore opened =
        presets::OpenStore(appDataPath + QLatin1String(presets::kStoreFileName));
    if (!opened.store) {
        m_desktop.showError(nullptr, QLatin1String(kApplicationTitle), opened.errorText);
        return false;
    }
    cdsPlayList = std::move(opened.store);
    m_presetStoreNotice = opened.notice;
    return true;
}

void TfrmMain::ShowPresetStoreNotice() {
    // A box the musician confirms: the message panel would soon show the start-up notice in its
    // place, and this one says where the old presets are.
    if (m_presetStoreNotice.isEmpty())
        return;
    m_desktop.showNotice(this, m_presetStoreNotice);
    m_presetStoreNotice.clear();
}

void TfrmMain::showStoreFailure(const QString& errorText) {
    m_desktop.showError(this, QLatin1String(kApplicationTitle), errorText);
}

bool TfrmMain::presetsActive() const {
    return m_session->hasStream();
}

bool TfrmMain::restoresEqAndPitch() const {
    return frmPreferences && frmPreferences->doReadEQPitch == 1;
}

void TfrmMain::applyPreset() {
    const int row = lbPresets->currentRow();
    if (row < 0)
        return;
    // The list's text, which differs from the stored name after a rename that was not saved.
    edtPresetName->setText(lbPresets->item(row)->text());
    m_session->applyPreset(row, restoresEqAndPitch());
}

namespace {

// The list's name of the selected preset into the name field, then the session's pick.
void PickPreset(QListWidget* list, QLineEdit* name, practice::PracticeSession& session,
                practice::PresetPick pick, bool restore) {
    const int row = list->currentRow();
    if (!session.hasStream() || row < 0)
        return;
    name->setText(list->item(row)->text());
    session.pickPreset(row, pick, restore);
}

} // namespace

void TfrmMain::lbPresetsClick() {
    PickPreset(lbPresets, edtPresetName, *m_session, practice::PresetPick::Click,
               restoresEqAndPitch());
}

void TfrmMain::lbPresetsDblClick() {
    PickPreset(lbPresets, edtPresetName, *m_session, practice::PresetPick::DoubleClick,
               restoresEqAndPitch());
}

void TfrmMain::lbPresetsKeyPress(int key) {
    if (IsEnterKey(key))
        PickPreset(lbPresets, edtPresetName, *m_session, practice::PresetPick::Enter,
                   restoresEqAndPitch());
}

void TfrmMain::lbPresetsEnter() {
    ledPositionStart->setDigitColor(kLedGreen);
    ledPositionEnd->setDigitColor(kLedGreen);
    QPalette presets = lbPresets->palette();
    presets.setColor(QPalette::Base, presets.color(QPalette::ToolTipBase));
    lbPresets->setPalette(presets);
    QPalette playlist = lbPlayList->palette();
    playlist.setColor(QPalette::Base, Qt::white);
    lbPlayList->setPalette(playlist);
}

bool TfrmMain::lbPresetsKey(QKeyEvent* event) {
    // Left and Right never move the selection; on release they still reach the transport keys.
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)
        return true;
    if (IsEnterKey(event->key())) {
        lbPresetsKeyPress(event->key());
        return true;
    }
    // Every other key goes to the list itself, here, so that a selection it moves is seen at
    // once and acts as a click. An ignored key still travels on to the list's parents.
    const int before = lbPresets->currentRow();
    static_cast<QObject*>(lbPresets)->event(event);
    if (lbPresets->currentRow() != before)
        lbPresetsClick();
    return true;
}

void TfrmMain::mnuLocatePresetDataClick() {
    m_desktop.showNotice(this, QStringLiteral("Just copy <presetdata.cds> to the same directory on "
                                              "a different Computer\r\nand you will have your "
                                              "Presets Data!"));
    m_desktop.showInFileManager(appDataPath + QLatin1String(presets::kStoreFileName));
}

} // namespace brivano::app
