/*
 * Maps each setting named in SettingsKeys.h onto an IniFile key, turning text into typed values on
 * read and back into text on write. Every getter reads the file again and falls back to its
 * default when the key is missing or its text does not parse. Every setter is a single IniFile
 * write, so each call replaces the file. The recent list is read key by key but written as one
 * section, so its slots always change together.
 */
#include "settings/SettingsFile.h"

#include "settings/SettingsKeys.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <cmath>

namespace brivano::settings {

namespace {
// The key constants are plain ASCII char arrays, so Latin-1 turns them into QString byte for byte.
QString settingsKey(const char* name) {
    return QString::fromLatin1(name);
}
} // namespace

QString FormatVolume(double volume) {
    return QString::number(volume, 'g', 15);
}

std::optional<double> ParseVolume(const QString& text) {
    QString normalised = text.trimmed();
    // Only the separator is swapped, not digit grouping: "1,5" reads as 1.5, but "1,000.5" becomes
    // "1.000.5", which the C locale rejects.
    normalised.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    // The C locale gives the same parse whatever locale the program runs under.
    const double value = QLocale::c().toDouble(normalised, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

int ParsePreference(const QString& text, int fallback) {
    bool ok = false;
    // Base 10 on the trimmed text: " 1 " gives 1, while "1.0", "0x1" or a number outside int gives
    // fallback.
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? value : fallback;
}

std::unique_ptr<SettingsFile> SettingsFile::open(const QString& path) {
    const QFileInfo info(path);
    // A missing file is accepted, since the first write creates it, but a folder or other non-file
    // under the name is refused.
    if (info.exists() && !info.isFile())
        return nullptr;
    // absoluteDir resolves a relative path against the current folder before the check.
    if (!info.absoluteDir().exists())
        return nullptr;
    return std::unique_ptr<SettingsFile>(new SettingsFile(path));
}

SettingsFile::SettingsFile(const QString& path) : m_ini(path) {}

double SettingsFile::volume() const {
    const auto text = m_ini.read(settingsKey(kSectionSettings), settingsKey(kKeyVolume));
    if (!text)
        return kDefaultVolume;
    // Text that does not parse also gives the default, so a damaged value reads like a missing
    // one.
    return ParseVolume(*text).value_or(kDefaultVolume);
}

int SettingsFile::readEqPitch() const {
    const auto text = m_ini.read(settingsKey(kSectionSettings), settingsKey(kKeyReadEqPitch));
    return text ? ParsePreference(*text, kDefaultReadEqPitch) : kDefaultReadEqPitch;
}

int SettingsFile::readSpectrum() const {
    const auto text = m_ini.read(settingsKey(kSectionSettings), settingsKey(kKeyReadSpectrum));
    return text ? ParsePreference(*text, kDefaultReadSpectrum) : kDefaultReadSpectrum;
}

int SettingsFile::stretch() const {
    const auto text = m_ini.read(settingsKey(kSectionSettings), settingsKey(kKeyStretch));
    return text ? ParsePreference(*text, kDefaultStretch) : kDefaultStretch;
}

QString SettingsFile::currentPlaylist() const {
    return m_ini.read(settingsKey(kSectionSettings), settingsKey(kKeyCurrentPlaylist))
        .value_or(QString());
}

QStringList SettingsFile::recentFiles() const {
    QStringList paths;
    // Slot k - 1 comes from key k, so slot 0 is key "1"; values arrive trimmed.
    for (int k = 1; k <= kRecentSlotCount; ++k)
        paths.append(
            m_ini.read(settingsKey(kSectionRecentFiles), QString::number(k)).value_or(QString()));
    return paths;
}

bool SettingsFile::setVolume(double volume, QString* error) {
    return m_ini.write(settingsKey(kSectionSettings), settingsKey(kKeyVolume), FormatVolume(volume),
                       error);
}

bool SettingsFile::setReadEqPitch(int value, QString* error) {
    return m_ini.write(settingsKey(kSectionSettings), settingsKey(kKeyReadEqPitch),
                       QString::number(value), error);
}

bool SettingsFile::setReadSpectrum(int value, QString* error) {
    return m_ini.write(settingsKey(kSectionSettings), settingsKey(kKeyReadSpectrum),
                       QString::number(value), error);
}

bool SettingsFile::setStretch(int value, QString* error) {
    return m_ini.write(settingsKey(kSectionSettings), settingsKey(kKeyStretch),
                       QString::number(value), error);
}

bool SettingsFile::setCurrentPlaylist(const QString& path, QString* error) {
    return m_ini.write(settingsKey(kSectionSettings), settingsKey(kKeyCurrentPlaylist), path,
                       error);
}

bool SettingsFile::setRecentFiles(const QStringList& paths, QString* error) {
    QList<std::pair<QString, QString>> entries;
    // Paths past slot kRecentSlotCount are dropped and missing ones padded: three paths fill keys
    // "1" to "3" and leave "4" to "10" empty.
    for (int k = 1; k <= kRecentSlotCount; ++k)
        entries.append(
            std::make_pair(QString::number(k), k - 1 < paths.size() ? paths[k - 1] : QString()));
    return m_ini.writeSection(settingsKey(kSectionRecentFiles), entries, error);
}

} // namespace brivano::settings
