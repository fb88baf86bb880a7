/*
 * Checks LedDisplay's text for a time and its drawing. render grabs the widget as an RGB32 image.
 * count sorts the image's pixels into those of exactly the digit colour (lit), those near that
 * colour scaled by kUnlitOpacity (unlit segments), and any others that are not black. The drawing
 * test compares these counts across times whose digits light more or fewer bars, and across digit
 * colours.
 */
#include "app/LedDisplay.h"
#include "common/TimeValue.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace brivano;
using namespace brivano::app;

namespace {

QImage render(LedDisplay& led) {
    return led.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Pixels of exactly `color`, and pixels that are a faint version of it (unlit segments).
struct Counts {
    int lit = 0;
    int faint = 0;
    int other = 0;
};

// faint is each channel of the colour multiplied by kUnlitOpacity. near allows 2 steps per channel
// for rounding in the drawing, and black pixels go into no count.
Counts count(const QImage& image, const QColor& color) {
    Counts counts;
    const QColor faint =
        QColor::fromRgbF(color.redF() * kUnlitOpacity, color.greenF() * kUnlitOpacity,
                         color.blueF() * kUnlitOpacity);
    auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
               std::abs(a.blue() - b.blue()) <= 2;
    };
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // The exact match is tested first, so a lit pixel is never also counted as faint.
            if (pixel == color)
                ++counts.lit;
            else if (near(pixel, faint))
                ++counts.faint;
            else if (pixel != Qt::black)
                ++counts.other;
        }
    return counts;
}

// Below 3600 seconds the text is minutes:seconds, so 3599 gives 59:59. From 3600 on it is
// hours:minutes:seconds with the hours unpadded: 4500 is 1 h 15 min and gives 1:15:00, and 36000
// gives 10:00:00.
TEST(LedDisplay, ShowsMinutesBelowAnHourAndHoursFromAnHourOn) {
    LedDisplay led;
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0, "00:00"},      {59, "00:59"},     {61, "01:01"},      {3599, "59:59"},
        {3600, "1:00:00"}, {4500, "1:15:00"}, {36000, "10:00:00"}};
    for (const auto& [seconds, text] : cases) {
        led.setTime(SecondsToTime(seconds));
        EXPECT_EQ(led.time(), SecondsToTime(seconds));
        EXPECT_EQ(led.text(), QString(text)) << seconds;
    }
}

TEST(LedDisplay, DrawsLitSegmentsInTheDigitColourAndUnlitOnesFaint) {
    LedDisplay led;
    led.resize(180, 55);
    led.setDigitColor(kLedRed);
    led.setTime(SecondsToTime(0)); // "00:00": the middle bar of every 0 is unlit
    const Counts zeros = count(render(led), kLedRed);
    EXPECT_GT(zeros.lit, 0);
    EXPECT_GT(zeros.faint, 0);

    // An 8 lights all seven bars where a 0 lights six, so across the two changed digits two more
    // bars are lit and two fewer are faint.
    led.setTime(SecondsToTime(8 * 60 + 8)); // "08:08": two more bars lit
    const Counts eights = count(render(led), kLedRed);
    EXPECT_GT(eights.lit, zeros.lit);
    EXPECT_LT(eights.faint, zeros.faint);

    led.setTime(SecondsToTime(11 * 60 + 11)); // "11:11": two bars per digit
    const Counts ones = count(render(led), kLedRed);
    // A 1 lights two bars against the six of a 0, so the lit count drops below half.
    EXPECT_LT(ones.lit * 2, zeros.lit);
    EXPECT_GT(ones.faint, zeros.faint);

    led.setDigitColor(kLedGreen);
    const Counts green = count(render(led), kLedGreen);
    // After the colour change not one pixel keeps the old red.
    EXPECT_EQ(count(render(led), kLedRed).lit, 0);
    EXPECT_GT(green.lit, 0);
    EXPECT_GT(green.faint, 0);
}

} // namespace
