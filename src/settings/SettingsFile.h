// "settings.ini" in the data folder: the volume, the current playlist, the two preferences and the
// recent playlists. Every read goes to the file and every write replaces it at once.
#pragma once

#include "settings/IniFile.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace brivano::settings {

// The volume as the file holds it: the shortest text of the number with up to 15 significant
// digits and "." as decimal separator (100, 57.5).
QString FormatVolume(double volume);
// Accepts "." or "," as decimal separator, so files written under a comma locale still read.
// Nothing for text that is not a finite number.
std::optional<double> ParseVolume(const QString& text);
// A preference: decimal integer text. Anything else, the empty text included, gives `fallback`.
int ParsePreference(const QString& text, int fallback);

class SettingsFile {
public:
    // Nothing when the path cannot hold a settings file: its folder is missing, or something other
    // than a plain file already has its name. The file itself is not created.
    static std::unique_ptr<SettingsFile> open(const QString& path);

    const QString& path() const { return m_ini.path(); }

    // Reads fall back to the defaults of SettingsKeys.h for a missing file, section or key.
    double volume() const;
    int readEqPitch() const;
    int readSpectrum() const;
    int stretch() const;
    QString currentPlaylist() const;
    // Always kRecentSlotCount entries; a missing key is a free (empty) slot.
    QStringList recentFiles() const;

    // Writes return false when the file could not be written; `error` then holds the reason.
    bool setVolume(double volume, QString* error = nullptr);
    bool setReadEqPitch(int value, QString* error = nullptr);
    bool setReadSpectrum(int value, QString* error = nullptr);
    bool setStretch(int value, QString* error = nullptr);
    bool setCurrentPlaylist(const QString& path, QString* error = nullptr);
    // Erases the section and writes keys "1".."10" in order; missing paths are written empty.
    bool setRecentFiles(const QStringList& paths, QString* error = nullptr);

private:
    explicit SettingsFile(const QString& path);

    IniFile m_ini;
};

} // namespace brivano::settings
