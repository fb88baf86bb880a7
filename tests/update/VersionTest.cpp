/*
 * Tests Version::parse, the Version ordering and EvaluateVersionText directly, with no server
 * involved. parsed() turns a string into a Version or throws, which fails that test with the text
 * in the message. The tables set out the rules: dot-separated decimal parts compared one by one by
 * value, even beyond 64 bits. Missing trailing parts count as zero and leading zeros are ignored.
 * Blanks, control characters and a byte order mark are dropped at the ends only; anything else is
 * rejected with a message that quotes the trimmed text, cut short for long input.
 */
#include "update/Version.h"
#include "update/UpdateTexts.h"
#include "update/VersionCheck.h"

#include <gtest/gtest.h>

using namespace brivano::update;

namespace {

// Throwing lets the helper return a Version by value; gtest reports the uncaught exception as a
// failure of that test.
Version parsed(const QString& text) {
    const auto version = Version::parse(text);
    if (!version)
        throw std::runtime_error("not a version: " + text.toStdString());
    return *version;
}

} // namespace

// Numbers compare one by one as numbers, never as one run of digits and never as text.
TEST(Version, ComparesNumberByNumber) {
    struct Case {
        const char* left;
        const char* right;
        std::strong_ordering expected;
    };
    const Case cases[] = {
        {"1.0.3.0", "1.0.4.0", std::strong_ordering::less},
        {"1.0.3.0", "1.0.3.0", std::strong_ordering::equal},
        {"1.0.3.0", "0.9.9.9", std::strong_ordering::greater},
        {"1.0.10.0", "1.1.0.0", std::strong_ordering::less},
        {"1.0.3.0", "1.0.10.0", std::strong_ordering::less},
        {"1.0.9.0", "1.0.10.0", std::strong_ordering::less}, // not text order
        {"1.2", "1.2.0.0", std::strong_ordering::equal},     // missing parts are 0
        {"1.2.0.1", "1.2", std::strong_ordering::greater},
        {"01.002.0", "1.2", std::strong_ordering::equal},
        {"0", "0.0.0.0", std::strong_ordering::equal},
        // Far beyond 64 bits: still compared by value, never wrapped or refused.
        {"1.99999999999999999999999", "1.18446744073709551616", std::strong_ordering::greater},
        {"4294967296.0", "4294967295.9", std::strong_ordering::greater},
    };
    // In the last two cases, the second operand's part is 2^64 in one and 2^32 - 1 in the other. A
    // parser that wrapped at 64 or 32 bits would turn the large parts into small ones and reverse
    // the expected order.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.left) + " vs " + c.right);
        const Version left = parsed(QString::fromLatin1(c.left));
        const Version right = parsed(QString::fromLatin1(c.right));
        // 0 <=> x reverses an ordering: less becomes greater and equal stays equal, so the reverse
        // comparison must be its mirror.
        EXPECT_EQ(left <=> right, c.expected);
        // The opposite direction must agree.
        EXPECT_EQ(right <=> left, 0 <=> (left <=> right));
    }
}

TEST(Version, AcceptsBlanksControlsAndByteOrderMarkAtTheEndsOnly) {
    const QString accepted[] = {
        QStringLiteral("1.0.4.0\r\n"),
        QStringLiteral("  \t1.0.4.0 \n\n"),
        QString::fromUtf8("\xEF\xBB\xBF"
                          "1.0.4.0\r\n"),
        QStringLiteral("1.0.4.0") + QChar(0) + QChar(0x7F),
    };
    for (const QString& text : accepted) {
        SCOPED_TRACE(text.toStdString());
        const auto version = Version::parse(text);
        ASSERT_TRUE(version.has_value());
        EXPECT_EQ(version->toString(), QStringLiteral("1.0.4.0"));
    }
}

TEST(Version, RejectsAnythingButNumbersAndDotsWithAMessage) {
    // Rejected forms include blank-only text, empty parts (1..0, .1, 1.), signs, inner blanks,
    // commas, a second line and markup. Each must still fill the error with the standard phrase.
    const QString rejected[] = {
        QString(),
        QStringLiteral(" \r\n"),
        QStringLiteral("abc"),
        QStringLiteral("1.0.x.0"),
        QStringLiteral("1..0"),
        QStringLiteral(".1"),
        QStringLiteral("1."),
        QStringLiteral("-1.0"),
        QStringLiteral("+1"),
        QStringLiteral("1.0 .0"),
        QStringLiteral("1,0"),
        QStringLiteral("1.0\n2.0"),
        QString::fromUtf8("\xEF\xBC\x91.0"), // a full-width digit one
        QStringLiteral("<html><head><title>Server error</title></head><body>...</body></html>"),
    };
    for (const QString& text : rejected) {
        SCOPED_TRACE(text.toStdString());
        QString error;
        EXPECT_FALSE(Version::parse(text, &error).has_value());
        EXPECT_TRUE(error.contains(QStringLiteral("not a valid version number")))
            << error.toStdString();
    }
}

TEST(Version, ErrorMessageQuotesTheTextButKeepsAPageShort) {
    QString error;
    // The quote holds the trimmed text: "  1.0-beta\r\n" appears as '1.0-beta'.
    ASSERT_FALSE(Version::parse(QStringLiteral("  1.0-beta\r\n"), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("'1.0-beta' "))) << error.toStdString();

    // The page is 6 + 5000 + 7 = 5013 characters. Only its start may be quoted, keeping the whole
    // message under 300.
    const QString page = QStringLiteral("<html>") + QString(5000, u'x') + QStringLiteral("</html>");
    ASSERT_FALSE(Version::parse(page, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("'<html>xxx")));
    EXPECT_LT(error.size(), 300);
}

// What the dialog is told for a fetched text.
TEST(VersionCheck, EvaluatesTheFetchedText) {
    using Outcome = VersionCheckResult::Outcome;
    const QString latest = QString::fromLatin1(kTextLatestVersion);
    struct Case {
        QString current;
        QString fetched;
        Outcome outcome;
        QString text; // empty: not compared (error messages are checked elsewhere)
    };
    // serverText must equal the fetched text in every case. An empty fetch gives NoAnswer, but a
    // blank-only one gives NotAVersion because it trims to nothing. An unparseable current version
    // also gives NotAVersion.
    const Case cases[] = {
        // The server's text is shown exactly as received, line break included.
        {"1.0.3.0", "1.0.4.0\r\n", Outcome::NewerAvailable,
         QStringLiteral("New Version Available: 1.0.4.0\r\n")},
        {"1.0.3.0", "1.0.3.0", Outcome::UpToDate, latest},
        {"1.0.3.0", "0.9.9.9", Outcome::UpToDate, latest},
        {"1.0.10.0", "1.1.0.0", Outcome::NewerAvailable,
         QStringLiteral("New Version Available: 1.1.0.0")},
        {"1.0.3.0", "1.0.10.0", Outcome::NewerAvailable,
         QStringLiteral("New Version Available: 1.0.10.0")},
        {"1.1.0.0", "1.0.10.0", Outcome::UpToDate, latest},
        {"1.0.3.0", "", Outcome::NoAnswer, ""},
        {"1.0.3.0", "<!DOCTYPE html><html>", Outcome::NotAVersion, ""},
        {"1.0.3.0", "\r\n", Outcome::NotAVersion, ""},
        {"not-a-version", "1.0.4.0", Outcome::NotAVersion, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.current + QStringLiteral(" / ") + c.fetched).toStdString());
        const VersionCheckResult result = EvaluateVersionText(c.current, c.fetched);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.serverText, c.fetched);
        // Only the presence of an error text is checked here; its wording is checked through
        // Version::parse.
        if (c.outcome == Outcome::NotAVersion) {
            EXPECT_FALSE(result.text.isEmpty());
        } else {
            EXPECT_EQ(result.text, c.text);
        }
    }
}
