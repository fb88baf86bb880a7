// The spectrum: its column arithmetic, the frame it draws, and when the window draws one.
#include "app/Spectrum.h"
#include "app/Controls.h"
#include "app/PlayerFixture.h"
#include "app/PreferencesDialog.h"
#include "app/RadioGroup.h"
#include "app/SpectrumColumns.h"

#include <QImage>
#include <cmath>
#include <limits>

using namespace brivano;
using namespace brivano::testing;
using namespace brivano::app::spectrum;
using app::TfrmMain;
using app::TSpectrum;

namespace {

TEST(SpectrumColumns, MagnitudesTurnIntoPixelHeights) {
    const struct {
        float magnitude;
        int height;
    } cases[] = {
        {0.2f, 100},
        {0.7f, 100},
        {0.001f, 0},
        {0.0019f, 0},
        {0.002f, 1},
        {0.1f, 50},
        {-0.1f, 50},
        {0.0f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ColumnHeight(c.magnitude, 100), c.height) << c.magnitude;
    EXPECT_EQ(ColumnHeight(0.2f, 139), 100) << "cut toward zero, not rounded up";
}

TEST(SpectrumColumns, PeaksAndBarsFallAtTheirOwnPace) {
    // A full column that receives only silence: the peak falls 1 pixel a frame, the bar 3.
    TFFTData silence{};
    TFFTData loud{};
    loud.fill(0.5f);
    ColumnHeights peaks{}, bars{};
    StepColumns(loud, {}, peaks, bars);
    ASSERT_EQ(peaks[0], 100);
    ASSERT_EQ(bars[128], 100);
    int peakGone = 0, barGone = 0; // the frame at which each first reads 0
    for (int frame = 1; frame <= 200 && (peakGone == 0 || barGone == 0); ++frame) {
        StepColumns(silence, {}, peaks, bars);
        if (peaks[0] == 0 && peakGone == 0)
            peakGone = frame;
        if (bars[0] == 0 && barGone == 0)
            barGone = frame;
        ASSERT_GE(bars[0], 0);
    }
    EXPECT_EQ(peakGone, 100) << "a 100-pixel peak reaches 0 in 100 frames";
    EXPECT_EQ(barGone, 34) << "a bar in 34";

    // A higher value lifts both at once.
    peaks[7] = 20;
    bars[7] = 5;
    TFFTData one{};
    one[12] = 0.031f; // column 7 shows bin 12: 15 pixels
    StepColumns(one, {}, peaks, bars);
    EXPECT_EQ(peaks[7], 19);
    EXPECT_EQ(bars[7], 15);
}

TEST(SpectrumColumns, ColumnsShowEveryResthBinFromTheFifth) {
    TFFTData data{};
    for (int bin = 0; bin < kFftDataSize; ++bin)
        data[bin] = static_cast<float>(bin % 100) / 500.0f; // bin k draws k mod 100 pixels
    for (int res : {1, 2, 3, 4}) {
        ColumnHeights peaks{}, bars{};
        StepColumns(data, {res, 100, 1, 3}, peaks, bars);
        for (int i = 0; i < kColumnCount; ++i) {
            const int bin = i * res + 5;
            const int expected = bin < kFftDataSize ? ColumnHeight(data[bin], 100) : 0;
            ASSERT_EQ(bars[i], expected) << "res " << res << " column " << i;
        }
    }
}

TEST(Spectrum, BarModeDrawsBarsWithPeakMarkersOnTheSurface) {
    TSpectrum s(251, 139);
    s.DrawType = 1;
    s.PeakColor = Qt::red;
    TFFTData data{};
    data[5] = 0.2f;   // column 0: full
    data[6] = 0.021f; // column 1: 10 pixels (0.02f x 500 falls just short of 10)
    data[46] = 0.2f;  // column 41: the last one inside 251 pixels
    s.Draw(data, 0, 0);
    const QImage& f = s.frame();
    ASSERT_EQ(f.size(), QSize(251, 139));
    auto at = [&f](int x, int y) { return f.pixelColor(x, y); };
    // Column 0 covers x 0..4 and the 100 rows above the bottom edge; x 5 is the gap.
    EXPECT_EQ(at(0, 138), Qt::white);
    EXPECT_EQ(at(4, 39), Qt::white);
    EXPECT_EQ(at(0, 38), Qt::black);
    EXPECT_EQ(at(5, 138), Qt::black);
    EXPECT_EQ(at(6, 129), Qt::white);
    EXPECT_EQ(at(6, 128), Qt::black);
    EXPECT_EQ(at(246, 39), Qt::white);
    EXPECT_EQ(at(250, 39), Qt::white);

    // Silence: the bars drop 3 pixels, the peak markers 1 and show apart from them.
    s.Draw(TFFTData{}, 0, 0);
    EXPECT_EQ(at(0, 40), Qt::red) << "peak at 99";
    EXPECT_EQ(at(4, 40), Qt::red);
    EXPECT_EQ(at(5, 40), Qt::black);
    EXPECT_EQ(at(0, 41), Qt::black);
    EXPECT_EQ(at(0, 42), Qt::white) << "bar at 97";
    EXPECT_EQ(s.FFTPeacks[0], 99);
    EXPECT_EQ(s.FFTFallOff[0], 97);

    // Without clearing, the earlier frame stays under the new one.
    s.FrmClear = false;
    s.ShowPeak = false;
    s.Draw(TFFTData{}, 0, 0);
    EXPECT_EQ(at(0, 40), Qt::red);
}

TEST(Spectrum, LineModeDrawsOnePixelColumns) {
    TSpectrum s(200, 120);
    TFFTData data{};
    data[5 + 10] = 0.041f; // column 10: 20 pixels
    s.Draw(data, 0, 0);
    const QImage& f = s.frame();
    // The line runs from the bottom edge up, leaving out its end point: rows 101..119.
    EXPECT_EQ(f.pixelColor(10, 119), Qt::white);
    EXPECT_EQ(f.pixelColor(10, 101), Qt::white);
    EXPECT_EQ(f.pixelColor(10, 100), Qt::white) << "the peak pixel";
    EXPECT_EQ(f.pixelColor(10, 99), Qt::black);
    EXPECT_EQ(f.pixelColor(11, 119), Qt::black);
    s.Draw(TFFTData{}, 0, 0);
    EXPECT_EQ(f.pixelColor(10, 101), Qt::white) << "the peak, one pixel lower";
    EXPECT_EQ(f.pixelColor(10, 103), Qt::black) << "above the bar at 17";
    EXPECT_EQ(f.pixelColor(10, 104), Qt::white);

    s.DrawType = 2; // no columns at all
    s.Draw(data, 0, 0);
    EXPECT_EQ(f.pixelColor(10, 119), Qt::black);
}

class SpectrumWindowTest : public PlayerFixture {};

TEST_F(SpectrumWindowTest, TheWindowDrawsOnlyWhilePlayingAndShown) {
    TfrmMain& w = showPlayer();
    auto* const frmPreferences = FindControl<app::TfrmPreferences>(w, "frmPreferences");
    auto* const paintFrame = FindControl<QWidget>(w, "paintFrame");
    const auto shown = [paintFrame] { return paintFrame->grab().toImage(); };
    EXPECT_EQ(shown().size(), QSize(251, 139));

    // A 1 kHz tone: bin 23 of a 1024-point FFT, column 18, whose bottom pixel is at x = 18 * 6.
    w.LoadAudio(toneFile(test::AudioFormat::Wav, 10.0, QString(), 1000.0));
    selectPlaylistEntry();
    tickRender();
    EXPECT_EQ(shown().pixelColor(18 * 6, 138), Qt::black) << "stopped: nothing drawn";

    releaseKey(Qt::Key_Space);
    advance(0.5);
    frmPreferences->rgSpectrum->setItemIndex(0);
    tickRender();
    EXPECT_EQ(shown().pixelColor(18 * 6, 138), Qt::black) << "\"Do not Show\"";

    frmPreferences->rgSpectrum->setItemIndex(1);
    tickRender();
    const QImage drawn = shown();
    EXPECT_EQ(drawn.pixelColor(18 * 6, 138), Qt::white) << "playing and shown";
    EXPECT_EQ(drawn.pixelColor(18 * 6, 138 - 99), Qt::white) << "a full column";
    EXPECT_EQ(drawn.pixelColor(35 * 6, 138), Qt::black) << "no sound far from the tone";

    // Paused, the picture freezes with its kept heights.
    releaseKey(Qt::Key_Space);
    tickRender();
    EXPECT_EQ(shown(), drawn);
}

} // namespace
