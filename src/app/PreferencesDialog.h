// The preferences dialog: whether a file's stored pitch and equaliser are applied when it is
// loaded, whether the spectrum is drawn, and which stretcher plays (Standard or Finer). OK stores
// both in the settings file and applies them; closing the dialog any other way stores nothing and
// leaves the choices as the user left them.
#pragma once

#include <QDialog>

class QPushButton;

namespace brivano::settings {
class SettingsFile;
}

namespace brivano::app {

class Desktop;
class RadioGroup;

class TfrmPreferences : public QDialog {
    Q_OBJECT
public:
    TfrmPreferences(Desktop& desktop, QWidget* parent = nullptr);

    // Where OK writes. A null file (the settings file could not be opened) makes every OK fail
    // with the write error for `path`.
    void setSettingsFile(settings::SettingsFile* file, const QString& path);

    RadioGroup* rgStartup = nullptr;  // "No" (0), "Yes" (1)
    RadioGroup* rgSpectrum = nullptr; // "Do not Show" (0), "SHow" (1)
    RadioGroup* rgStretch = nullptr;  // "Standard" (0), "Finer" (1)
    QPushButton* btnOK = nullptr;

    // The preferences as last read or stored; they may hold values the radio groups cannot show.
    int doReadEQPitch = 0;  // 1 = apply the file's stored pitch and equaliser with its presets
    int doReadSpectrum = 0; // 0 = do not draw the spectrum
    int doStretch = 0;      // 1 = the Finer stretcher for playback, else the Standard one

    void btnOKClick();

signals:
    // After OK has stored the preferences: show the spectrum area unless `doReadSpectrum` is 0.
    void spectrumPreferenceApplied(int doReadSpectrum);
    // After OK has stored the stretcher choice: use it for playback.
    void stretchPreferenceApplied(int doStretch);

private:
    Desktop& m_desktop;
    settings::SettingsFile* m_settings = nullptr;
    QString m_settingsPath;
};

} // namespace brivano::app
