/*
 * Lays out the preferences dialog at fixed positions. On OK, it stores the three radio choices one
 * after another through the settings file, then announces the spectrum and stretcher choices and
 * closes. setSettingsFile must be called first; until it is, every OK reports a write failure.
 */
#include "app/PreferencesDialog.h"

#include "app/AppErrors.h"
#include "app/RadioGroup.h"
#include "settings/SettingsFile.h"

#include <QPushButton>

namespace brivano::app {

TfrmPreferences::TfrmPreferences(Desktop& desktop, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      m_desktop(desktop) {
    setObjectName(QStringLiteral("frmPreferences"));
    setWindowTitle(QStringLiteral("Preferences"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    // Taller than the two first groups need, for the stretcher choice below them.
    setFixedSize(363, 379);
    setModal(true);

    rgStartup =
        new RadioGroup(QStringLiteral("[ Read Equalizer - Pitch settings when Load Audio File ]"),
                       {QStringLiteral("No"), QStringLiteral("Yes")}, this);
    rgStartup->setObjectName(QStringLiteral("rgStartup"));
    rgStartup->setGeometry(16, 16, 329, 105);
    // The groups start selected here while the stored fields stay 0 until OK or a caller sets
    // them.
    rgStartup->setItemIndex(1);

    rgSpectrum = new RadioGroup(QStringLiteral("[ Visual Spectrum ]"),
                                {QStringLiteral("Do not Show"), QStringLiteral("SHow")}, this);
    rgSpectrum->setObjectName(QStringLiteral("rgSpectrum"));
    rgSpectrum->setGeometry(16, 144, 329, 105);
    rgSpectrum->setItemIndex(1);

    rgStretch = new RadioGroup(QStringLiteral("[ Stretch ]"),
                               {QStringLiteral("Standard"), QStringLiteral("Finer")}, this);
    rgStretch->setObjectName(QStringLiteral("rgStretch"));
    rgStretch->setGeometry(16, 264, 329, 73);
    rgStretch->setItemIndex(0);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(245, 341, 100, 30);
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &TfrmPreferences::btnOKClick);
}

void TfrmPreferences::setSettingsFile(settings::SettingsFile* file, const QString& path) {
    m_settings = file;
    m_settingsPath = path;
}

void TfrmPreferences::btnOKClick() {
    // A missing settings file is created by the first write, so the first OK of a fresh
    // installation stores the choices like any later one.
    doReadEQPitch = rgStartup->itemIndex();
    // A null file fails here, before any write, with the same message as a failed write.
    if (!m_settings || !m_settings->setReadEqPitch(doReadEQPitch)) {
        ShowWriteFailure(m_desktop, this, m_settingsPath);
        return;
    }
    doReadSpectrum = rgSpectrum->itemIndex();
    if (!m_settings->setReadSpectrum(doReadSpectrum)) {
        ShowWriteFailure(m_desktop, this, m_settingsPath);
        return;
    }
    doStretch = rgStretch->itemIndex();
    if (!m_settings->setStretch(doStretch)) {
        ShowWriteFailure(m_desktop, this, m_settingsPath);
        return;
    }
    // Signals only after all three writes succeed, so listeners apply exactly what was stored.
    emit spectrumPreferenceApplied(doReadSpectrum);
    emit stretchPreferenceApplied(doStretch);
    accept();
}

} // namespace brivano::app
