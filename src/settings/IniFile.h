// A small INI file reader and writer whose every write goes straight to the file.
//
// The file is read afresh on every call; there is no cache. A write replaces the whole file in one
// atomic step (a crash leaves the old or the new file, never half of one). Everything of an
// existing file that the write does not touch is kept byte for byte: other sections and keys,
// comments, blank lines, the line-end style, a byte-order mark and lines that are not valid UTF-8.
// Values are written as UTF-8 without quoting or escaping, so commas, quotes and backslashes stay
// as they are. Section and key names compare without regard to letter case, and the first of
// several equal sections or keys wins, as the usual INI readers do.
#pragma once

#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace brivano::settings {

class IniFile {
public:
    explicit IniFile(QString path);

    const QString& path() const { return m_path; }

    // The value of `key` in `section` with surrounding blanks removed; nothing when the file, the
    // section or the key is missing or the file cannot be read.
    std::optional<QString> read(const QString& section, const QString& key) const;

    // Sets one key, creating the file and the section when they are missing. Fails (and leaves the
    // file as it was) when the file exists but cannot be read, when the value holds a line break,
    // or when the new file cannot be written; `error` then says why.
    bool write(const QString& section, const QString& key, const QString& value,
               QString* error = nullptr);

    // Erases the section (every copy of it) and writes `entries` under it, in order, as one
    // replacement of the file.
    bool writeSection(const QString& section, const QList<std::pair<QString, QString>>& entries,
                      QString* error = nullptr);

private:
    QString m_path;
};

} // namespace brivano::settings
