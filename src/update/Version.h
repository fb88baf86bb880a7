// Version texts ("1.0.4.0") and their ordering.
#pragma once

#include <QString>
#include <QStringList>

#include <compare>
#include <optional>

namespace brivano::update {

// Cuts blanks, control characters and a byte-order mark from both ends. A version file written
// on another system typically ends in "\r\n" or starts with a byte-order mark.
QString TrimVersionText(const QString& text);

// A version: dot-separated decimal numbers compared one by one, so 1.1.0.0 is newer than
// 1.0.10.0, and missing trailing numbers count as 0 (1.2 equals 1.2.0.0). Numbers of any length
// compare correctly; nothing is converted to a fixed-width integer.
class Version {
public:
    // Trims the text first. Returns nothing for anything but numbers separated by single dots
    // (empty parts, signs, letters, inner blanks), and then puts a message for the user into
    // errorText when given.
    static std::optional<Version> parse(const QString& text, QString* errorText = nullptr);

    std::strong_ordering operator<=>(const Version& other) const;
    bool operator==(const Version& other) const { return (*this <=> other) == 0; }

    // The numbers without leading zeros, joined by dots.
    QString toString() const { return m_parts.join(u'.'); }

private:
    explicit Version(QStringList parts) : m_parts(std::move(parts)) {}

    QStringList m_parts; // decimal digits without leading zeros ("0" for zero)
};

} // namespace brivano::update
