/*
 * Checks the text forms used for stored numbers and for the equaliser-and-pitch record. NumberText
 * writes a number and ReadNumberText reads it back. EqTexts writes eight bands followed by an
 * on/off flag. ReadEqAndPitch reads an eleven-text record, where an unreadable field becomes empty
 * and the record is still returned.
 */
#include "presets/EqPitchText.h"

#include <gtest/gtest.h>

namespace brivano::presets {
namespace {

TEST(NumberText, ShortestDecimalWithAPoint) {
    // At most 15 significant digits, so 0.1 + 0.2 prints as 0.3 and 1/3 stops after 15 threes; -0
    // prints without its sign.
    const std::pair<double, const char*> cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {35.0, "35"},
        {-5.0, "-5"},
        {-45.5, "-45.5"},
        {12.25, "12.25"},
        {95.0, "95"},
        {-95.0, "-95"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3.0, "0.333333333333333"},
        {37.123456789012345, "37.1234567890123"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(NumberText(value), QLatin1String(text)) << value;
}

TEST(NumberText, ReadsPointOrComma) {
    // A point or a single comma and surrounding spaces are accepted. inf, nan, doubled signs,
    // grouping spaces and mixed separators are refused.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"35", 35.0},
        {"-45.5", -45.5},
        {"-45,5", -45.5},
        {" 12 ", 12.0},
        {"-1", -1.0},
        {"1e-05", 1e-05},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"1,2,3", std::nullopt},
        {"1.2,3", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"--1", std::nullopt},
        {"1 000", std::nullopt},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(ReadNumberText(QLatin1String(text)), value) << text;

    // Whatever a slider can hold comes back exactly.
    for (double cents = -95.0; cents <= 95.0; cents += 0.25)
        EXPECT_EQ(ReadNumberText(NumberText(cents)), cents);
}

TEST(EqTexts, BandsThenOnOff) {
    const std::array<int, 8> bands{0, 1, 2, 3, 4, 5, 6, 19};
    // After the eight bands, on is written as -1 and off as 0.
    const auto on = EqTexts(bands, true);
    EXPECT_EQ(QStringList(on.begin(), on.end()),
              (QStringList{"0", "1", "2", "3", "4", "5", "6", "19", "-1"}));
    EXPECT_EQ(EqTexts(bands, false)[8], QStringLiteral("0"));
}

// Eight band texts, then the on/off flag, the pitch and the cents.
QStringList Record(const QString& onOff, const QString& pitch = "0", const QString& cents = "0") {
    return {"10", "10", "10", "10", "10", "10", "10", "10", onOff, pitch, cents};
}

TEST(ReadEqAndPitch, NeedsElevenTexts) {
    EXPECT_FALSE(ReadEqAndPitch({}));
    EXPECT_FALSE(ReadEqAndPitch(Record("0").mid(1)));
    EXPECT_FALSE(ReadEqAndPitch(Record("0") << "0"));
}

TEST(ReadEqAndPitch, OnOffIsAnyNonZeroNumber) {
    // Any number other than zero turns it on, including 0,5 read with its comma. Zero, -0 and
    // unreadable text leave it off.
    const std::pair<const char*, bool> cases[] = {
        {"0", false},  {"-1", true},   {"1", true}, {"5", true},   {"0.0", false},
        {"-0", false}, {"abc", false}, {"", false}, {"0,5", true},
    };
    for (const auto& [text, on] : cases)
        EXPECT_EQ(ReadEqAndPitch(Record(QLatin1String(text)))->eqOn, on) << text;
}

TEST(ReadEqAndPitch, NumbersAndBands) {
    QStringList texts = Record("-1", "-5", "35,5");
    texts[0] = "0";
    texts[1] = "19";
    texts[2] = "x";
    texts[3] = "10.5";
    texts[4] = "11.5";
    // Bands round to whole numbers with halves going to even (10.5 to 10, 11.5 to 12); a
    // non-number, or 1e300 beyond int, gives an empty band.
    texts[5] = "1e300";
    const std::optional<StoredEqAndPitch> stored = ReadEqAndPitch(texts);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->pitch, -5.0);
    EXPECT_EQ(stored->cents, 35.5);
    EXPECT_TRUE(stored->eqOn);
    const std::array<std::optional<int>, 8> bands{0,  19,           std::nullopt, 10,
                                                  12, std::nullopt, 10,           10};
    EXPECT_EQ(stored->bands, bands);

    // Unreadable pitch and cents leave those two fields empty, while the record itself is still
    // read.
    const std::optional<StoredEqAndPitch> damaged = ReadEqAndPitch(Record("0", "high", ""));
    ASSERT_TRUE(damaged);
    EXPECT_FALSE(damaged->pitch);
    EXPECT_FALSE(damaged->cents);
}

} // namespace
} // namespace brivano::presets
