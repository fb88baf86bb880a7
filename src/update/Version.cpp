/*
 * Parses dot-separated version texts into lists of decimal digit strings with leading zeros
 * removed, and orders them part by part. Parsing first trims blanks, control characters and a
 * byte-order mark from both ends, then rejects any empty or non-digit part. Numbers stay text, so
 * any length compares by value. A shorter list is padded with "0" when compared.
 */
#include "update/Version.h"

#include <algorithm>

namespace brivano::update {

namespace {

bool isTrimmable(QChar c) {
    // U+FEFF is a format character and no space, so it is named on its own.
    return c.isSpace() || c.category() == QChar::Other_Control || c == QChar::ByteOrderMark;
}

// QChar::isDigit would also accept digits of other scripts; only 0 to 9 are allowed here.
bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Long answers (an HTML error page) are cut so that the message stays readable.
QString excerpt(const QString& text) {
    constexpr qsizetype kMaxShown = 60;
    // A text of 200 characters is shown as its first 60 plus "...".
    if (text.size() <= kMaxShown)
        return text;
    return text.left(kMaxShown) + QStringLiteral("...");
}

// Compares two digit strings without leading zeros by their numeric value.
std::strong_ordering compareNumbers(const QString& a, const QString& b) {
    // Without leading zeros, a longer string is the larger number: "10" against "9" compares the
    // sizes 2 and 1. Strings of equal length compare by character, which for digits is numeric
    // order.
    if (a.size() != b.size())
        return a.size() <=> b.size();
    const int c = QString::compare(a, b);
    return c <=> 0;
}

} // namespace

QString TrimVersionText(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmable(text[begin]))
        ++begin;
    while (end > begin && isTrimmable(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

std::optional<Version> Version::parse(const QString& text, QString* errorText) {
    const QString trimmed = TrimVersionText(text);
    // split keeps empty pieces, so "", "1..2" and "1." all fail below.
    const QStringList pieces = trimmed.split(u'.');
    QStringList parts;
    parts.reserve(pieces.size());
    for (const QString& piece : pieces) {
        const bool allDigits =
            !piece.isEmpty() && std::all_of(piece.begin(), piece.end(), isAsciiDigit);
        if (!allDigits) {
            if (errorText)
                *errorText = QStringLiteral("'%1' is not a valid version number.\n"
                                            "A version is made of numbers separated by dots, "
                                            "for example 1.0.4.0.")
                                 .arg(excerpt(trimmed));
            return std::nullopt;
        }
        qsizetype firstSignificant = 0;
        // At least one digit is kept: "007" becomes "7" and "000" becomes "0".
        while (firstSignificant < piece.size() - 1 && piece[firstSignificant] == u'0')
            ++firstSignificant;
        parts.append(piece.mid(firstSignificant));
    }
    return Version(std::move(parts));
}

std::strong_ordering Version::operator<=>(const Version& other) const {
    static const QString kZero = QStringLiteral("0");
    const qsizetype count = std::max(m_parts.size(), other.m_parts.size());
    for (qsizetype i = 0; i < count; ++i) {
        const QString& mine = i < m_parts.size() ? m_parts[i] : kZero;
        const QString& theirs = i < other.m_parts.size() ? other.m_parts[i] : kZero;
        if (const auto order = compareNumbers(mine, theirs); order != 0)
            return order;
    }
    return std::strong_ordering::equal;
}

} // namespace brivano::update
