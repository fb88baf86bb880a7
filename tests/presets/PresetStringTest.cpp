/*
 * Checks the text form of a preset: a name, optionally followed by "|start|end" loop points
 * written as total minutes and seconds. It covers the parser that reads that form back and reports
 * malformed forms, and the formatter and applier that use it. It also covers the name rules that
 * keep a saved string within a 50-character field. Parsing, formatting and applying are checked
 * against tables of cases. The name tests cover which characters may appear, how typed and pasted
 * input is filtered, and how a name is shortened when longer pointers need more room.
 */
#include "presets/PresetString.h"
#include "presets/PresetName.h"

#include <gtest/gtest.h>
#include <optional>

namespace brivano::presets {
namespace {

// One parsing expectation: the name the parser must give back, the loop points or none, and
// whether a problem message must be reported.
struct ParseCase {
    QString text;
    QString name;
    std::optional<PresetPointers> pointers; // none: no loop points
    bool problem;
};

TEST(PresetString, ParsingTable) {
    // Minutes are not capped at 59 and may have one digit: "01:05" is 1*60+5 = 65 s and "105:30"
    // is 6330 s. Seconds must stay below 60, and the end may equal the start but not come before
    // it. Exactly three parts are required, and the name keeps its spaces as written.
    const ParseCase cases[] = {
        {"Preset 7", "Preset 7", std::nullopt, false},
        {"", "", std::nullopt, false},
        {"Chorus|00:12|00:40", "Chorus", PresetPointers{12, 40}, false},
        {"Chorus 2|01:05|01:32", "Chorus 2", PresetPointers{65, 92}, false},
        {" Intro |00:00|00:05", " Intro ", PresetPointers{0, 5}, false},
        {"|00:00|03:20", "", PresetPointers{0, 200}, false},
        {"Coda|62:05|105:30", "Coda", PresetPointers{3725, 6330}, false},
        {"Short|1:05|1:32", "Short", PresetPointers{65, 92}, false},
        {"Zero|00:40|00:40", "Zero", PresetPointers{40, 40}, false},
        // Forms the program never writes: no loop points, and the caller is told.
        {"Two parts|00:12", "Two parts", std::nullopt, true},
        {"Four|00:01|00:02|00:03", "Four", std::nullopt, true},
        {"Letters|0a:12|00:40", "Letters", std::nullopt, true},
        {"Seconds|00:60|01:00", "Seconds", std::nullopt, true},
        {"Backwards|01:00|00:30", "Backwards", std::nullopt, true},
        {"Spaced|00:12 |00:40", "Spaced", std::nullopt, true},
        {"Dots|00.12|00.40", "Dots", std::nullopt, true},
        {"Empty||", "Empty", std::nullopt, true},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const ParsedPreset parsed = ParsePresetString(c.text);
        EXPECT_EQ(parsed.name, c.name);
        EXPECT_EQ(parsed.hasLoopPoints, c.pointers.has_value());
        if (c.pointers) {
            EXPECT_EQ(parsed.pointers.start, c.pointers->start);
            EXPECT_EQ(parsed.pointers.end, c.pointers->end);
        }
        // A problem is reported exactly when the case expects one, and its text must contain the
        // preset's name.
        EXPECT_EQ(!parsed.problem.isEmpty(), c.problem);
        if (c.problem) {
            EXPECT_TRUE(parsed.problem.contains(c.name));
        }
        // The display name equals the parsed name in every case, the malformed ones included.
        EXPECT_EQ(PresetDisplayName(c.text), c.name);
    }
}

TEST(PresetString, FormatsTotalMinutesAndReadsThemBack) {
    struct Case {
        QString name;
        std::int64_t start, end;
        QString text;
    };
    // The hour case shows minutes going past 59 rather than rolling into hours: 3600 s is written
    // "60:00".
    const Case cases[] = {
        {"Chorus 2", 65, 92, "Chorus 2|01:05|01:32"},
        {"", 0, 200, "|00:00|03:20"},
        {"Hour", 3599, 3600, "Hour|59:59|60:00"},
        {"Coda", 3725, 6330, "Coda|62:05|105:30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(FormatPresetString(c.name, c.start, c.end), c.text);
        const ParsedPreset parsed = ParsePresetString(c.text);
        ASSERT_TRUE(parsed.hasLoopPoints);
        EXPECT_EQ(parsed.name, c.name);
        EXPECT_EQ(parsed.pointers.start, c.start);
        EXPECT_EQ(parsed.pointers.end, c.end);
    }
}

TEST(PresetString, ApplyingGivesTheLoopPointsOrTheWholeSong) {
    struct Case {
        QString text;
        std::int64_t start, end;
        bool problem;
    };
    const Case cases[] = {
        {"Chorus|00:12|00:40", 12, 40, false},
        {"Preset 3", 0, 245, false},
        {"", 0, 245, false},
        {"Broken|00:12", 0, 245, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // 245 is the song length. A preset without loop points applies as the whole song 0..245,
        // and so does a malformed one, which also carries a problem.
        const AppliedPreset applied = ApplyPresetString(c.text, 245);
        EXPECT_EQ(applied.pointers.start, c.start);
        EXPECT_EQ(applied.pointers.end, c.end);
        EXPECT_EQ(!applied.problem.isEmpty(), c.problem);
    }
}

TEST(PresetName, AllowedCharacters) {
    // Letters, digits, '-', '.', '_', space and backspace are accepted; the typing filter below
    // accepts backspace even when the name is already over its limit.
    for (const QChar c : QStringLiteral("azAZ09-._ \b"))
        EXPECT_TRUE(IsAllowedNameCharacter(c)) << int(c.unicode());
    // Refused: the field separator '|', ':' and other punctuation, control characters, DEL,
    // letters and digits outside ASCII, and NUL.
    const char16_t refused[] = {u'|',
                                u'/',
                                u':',
                                u'@',
                                u'\t',
                                u'\n',
                                u'\r',
                                0x7F,
                                0xE9 /* é */,
                                0xDF /* ß */,
                                0x0660 /* Arabic zero */,
                                0xFF21 /* fullwidth A */,
                                0};
    for (const char16_t c : refused)
        EXPECT_FALSE(IsAllowedNameCharacter(QChar(c))) << int(c);
}

// The longest name always fills the 50-character field exactly, whatever the pointers need.
TEST(PresetName, MaximumLengthLeavesRoomForThePointers) {
    struct Case {
        std::int64_t start, end;
        int max;
    };
    // The maximum is 50 minus the two separators minus both pointer texts. For 0..0 that is
    // 50-2-5-5 = 38, and for 3725..6330 ("62:05", "105:30") it is 37. 6000000 s is "100000:00",
    // nine characters each, so 50-2-18 = 30.
    const Case cases[] = {
        {0, 0, 38},       {65, 92, 38},       {5999, 5999, 38},       {3725, 6330, 37},
        {6000, 6000, 36}, {60000, 60000, 34}, {6000000, 6000000, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end);
        EXPECT_EQ(MaxPresetNameLength(c.start, c.end), c.max);
        EXPECT_EQ(FormatPresetString(QString(c.max, QLatin1Char('N')), c.start, c.end).size(), 50);
    }
}

TEST(PresetName, TypingFilter) {
    const QString full = QString(38, QLatin1Char('N'));
    struct Case {
        QChar typed;
        QString text;
        qsizetype insertAt, replacedLength;
        int max;
        bool accepted;
    };
    // A character is accepted when the length after the edit (length minus replacedLength plus
    // one) stays within max; a space is refused where it would become the first character. On the
    // full 38-character name, inserting gives 39 and is refused, while replacing one gives 38 and
    // is accepted. Backspace is accepted even over the limit.
    const Case cases[] = {
        {'a', "", 0, 0, 38, true},
        {' ', "", 0, 0, 38, false},      // would begin with a space
        {' ', "Intro", 0, 0, 38, false}, // inserted in front
        {' ', "Intro", 0, 5, 38, false}, // replaces everything from the front
        {' ', "Intro", 5, 0, 38, true},
        {' ', "Intro", 1, 2, 38, true},
        {'x', full, 38, 0, 38, false},        // one too many
        {'x', full, 10, 1, 38, true},         // replaces one
        {'x', full + "NN", 40, 0, 38, false}, // pointers grew since the name was typed
        {'\b', full + "NN", 40, 0, 38, true},
        {'\b', "", 0, 0, 38, true},
        {'|', "a", 1, 0, 38, false},
        {QChar(0xE9), "a", 1, 0, 38, false},
        {'\r', "a", 1, 0, 38, false}, // Enter acts when released, not as a character
        {'b', "a", 7, 3, 38, true},   // a place past the text is clamped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "typed " << int(c.typed.unicode()) << " into \""
                                        << c.text.toStdString() << "\" at " << c.insertAt);
        EXPECT_EQ(AcceptTypedNameCharacter(c.typed, c.text, c.insertAt, c.replacedLength, c.max),
                  c.accepted);
    }
}

TEST(PresetName, PastedTextIsCleaned) {
    struct Case {
        QString pasted;
        int max;
        QString name;
    };
    // Pasting drops leading whitespace, turns tabs and line breaks into spaces, removes characters
    // that may not be typed ('|', ':', non-ASCII letters, backspace), and cuts the result to max.
    // In "é Verse" the removed letter leaves a leading space, which is then dropped too.
    const Case cases[] = {
        {"Verse 1", 38, "Verse 1"},
        {"  Verse 1", 38, "Verse 1"},
        {"Verse|00:01|00:02", 38, "Verse00010002"},
        {QString::fromUtf8("Café Über"), 38, "Caf ber"},
        {QString::fromUtf8("é Verse"), 38, "Verse"},
        {"Line\nbreak\ttab", 38, "Line break tab"},
        {"\t \r\n Leading", 38, "Leading"},
        {QString(60, QLatin1Char('a')), 38, QString(38, QLatin1Char('a'))},
        {"Solo", 0, ""},
        {"", 38, ""},
        {QString("Back\bspace"), 38, "Backspace"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pasted.toStdString());
        EXPECT_EQ(CleanPresetName(c.pasted, c.max), c.name);
    }
}

TEST(PresetName, SavingBuildsAStringThatFitsTheField) {
    // A name starting with a space is refused with a message and no string, rather than being
    // trimmed.
    const PresetToSave spaced = PresetForSave(QStringLiteral(" Intro"), 65, 92);
    EXPECT_EQ(spaced.errorMessage, QStringLiteral("No space allowed for first character!"));
    EXPECT_TRUE(spaced.presetString.isEmpty());

    const PresetToSave plain = PresetForSave(QStringLiteral("Intro"), 65, 92);
    EXPECT_TRUE(plain.errorMessage.isEmpty());
    EXPECT_EQ(plain.presetString, QStringLiteral("Intro|01:05|01:32"));

    // An empty name is allowed and yields just the separators and the pointers.
    const PresetToSave empty = PresetForSave(QString(), 0, 200);
    EXPECT_EQ(empty.presetString, QStringLiteral("|00:00|03:20"));

    // A 38-character name typed for short pointers, saved with pointers past 100 minutes: the
    // name gives way, never the pointers.
    const PresetToSave longSong = PresetForSave(QString(38, QLatin1Char('N')), 6000, 6330);
    // 6000 and 6330 s need "100:00" and "105:30", so the name may have 50-2-12 = 36 characters and
    // its last two are cut.
    EXPECT_EQ(longSong.name, QString(36, QLatin1Char('N')));
    EXPECT_EQ(longSong.presetString, QString(36, QLatin1Char('N')) + "|100:00|105:30");
    EXPECT_EQ(longSong.presetString.size(), 50);
}

} // namespace
} // namespace brivano::presets
