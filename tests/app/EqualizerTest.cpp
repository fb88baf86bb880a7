// The equaliser box and the eight band sliders in the window, read back from the engine's effect.
#include "app/Controls.h"
#include "app/EqSlider.h"
#include "app/PlayerFixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListView>
#include <array>

using namespace brivano;
using namespace brivano::testing;
using app::TfrmMain;
using audio::PlaybackState;
using test::AudioFormat;

namespace {

// Centre frequencies per band index; gains() compares each band's fCenter against these exactly.
constexpr std::array<float, 8> kCentres = {30, 64, 115, 250, 560, 1000, 2000, 3000};

class EqualizerTest : public PlayerFixture {
protected:
    // Shows the player and loads a 10 s WAV tone, so the session has a stream for the equaliser.
    TfrmMain& loaded() {
        TfrmMain& w = showPlayer();
        w.LoadAudio(toneFile(AudioFormat::Wav, 10.0));
        return w;
    }

    // Gains of the eight bands as the effect holds them; checks the fixed parameters on the way.
    std::array<float, 8> gains() {
        std::array<float, 8> result{};
        for (int b = 0; b < 8; ++b) {
            // lBand selects which band getEqBand reports; the call fills in the other fields.
            audio::PeakEqBand band;
            band.lBand = b;
            // This fails when the stream has no equaliser effect, for example while the box is
            // clear.
            EXPECT_TRUE(m_engine.getEqBand(window().session().equalizerEffect(), band))
                << "band " << b;
            EXPECT_EQ(band.fCenter, kCentres[b]) << "band " << b;
            EXPECT_EQ(band.fBandwidth, 0.5f) << "band " << b;
            EXPECT_EQ(band.lChannel, -1) << "band " << b;
            result[b] = band.fGain;
        }
        return result;
    }
};

// Default slider positions correspond to +1 dB; see the right-click reset to 10 below.
TEST_F(EqualizerTest, TheBoxAtDefaultPositionsLiftsEveryBandByOneDecibel) {
    TfrmMain& w = loaded();
    auto* const chkEQ = FindControl<QCheckBox>(w, "chkEQ");
    QTest::mouseClick(chkEQ, Qt::LeftButton);
    ASSERT_TRUE(chkEQ->isChecked());
    std::array<float, 8> expected;
    expected.fill(1.0f);
    EXPECT_EQ(gains(), expected);
}

TEST_F(EqualizerTest, SliderPositionsSetTheirOwnBandFromMinusNineToPlusTen) {
    TfrmMain& w = loaded();
    auto* const vsEQB7 = FindControl<app::EqSlider>(w, "vsEQB7");
    QTest::mouseClick(FindControl<QCheckBox>(w, "chkEQ"), Qt::LeftButton);
    // Gain is position minus 9: 19 gives +10, 12 gives +3, 9 gives 0, 0 gives -9. Bands 0 and 7
    // check both ends, and each case checks only the band it moved.
    const struct {
        int band, position;
        float gain;
    } cases[] = {{0, 19, 10}, {0, 0, -9}, {3, 12, 3}, {7, 19, 10}, {7, 0, -9}, {5, 9, 0}};
    for (const auto& c : cases) {
        EqSliders(w)[c.band]->setValue(c.position);
        EXPECT_EQ(gains()[c.band], c.gain) << "band " << c.band << " at " << c.position;
    }
    // A right click puts a slider back to 10, +1 dB.
    QTest::mouseClick(vsEQB7, Qt::RightButton);
    EXPECT_EQ(vsEQB7->value(), 10);
    EXPECT_EQ(gains()[7], 1.0f);
}

// Sliders set while the box is clear change nothing on the stream. Ticking then applies every
// stored position: 0, 3 … 19 become -9, -6 … +10.
TEST_F(EqualizerTest, SlidersMovedWhileTheBoxIsClearApplyWhenItIsTicked) {
    TfrmMain& w = loaded();
    auto* const chkEQ = FindControl<QCheckBox>(w, "chkEQ");
    const std::array<int, 8> positions = {0, 3, 6, 9, 12, 15, 18, 19};
    for (int b = 0; b < 8; ++b)
        EqSliders(w)[b]->setValue(positions[b]);
    audio::PeakEqBand band;
    EXPECT_FALSE(m_engine.getEqBand(w.session().equalizerEffect(), band))
        << "no equaliser on the stream";

    QTest::mouseClick(chkEQ, Qt::LeftButton);
    const std::array<float, 8> expected = {-9, -6, -3, 0, 3, 6, 9, 10};
    EXPECT_EQ(gains(), expected) << "all eight, the last band included";

    QTest::mouseClick(chkEQ, Qt::LeftButton);
    // Clearing the box removes the effect, rather than zeroing its bands.
    EXPECT_FALSE(m_engine.getEqBand(w.session().equalizerEffect(), band)) << "cleared: removed";
}

TEST_F(EqualizerTest, PlaybackStartRebuildsTheEqualiserFromTheControls) {
    TfrmMain& w = loaded();
    selectPlaylistEntry();
    QTest::mouseClick(FindControl<QCheckBox>(w, "chkEQ"), Qt::LeftButton);
    FindControl<app::EqSlider>(w, "vsEQB4")->setValue(14);
    // Removing the effect straight through the engine leaves the window's controls unchanged.
    // Starting playback must then rebuild it: band 4 at 14 gives +5 dB, and the others at 10 give
    // +1 dB.
    ASSERT_TRUE(m_engine.removeFx(w.session().stream(),
                                  w.session().equalizerEffect())); // gone behind the window's back
    releaseKey(Qt::Key_Space);
    std::array<float, 8> expected;
    expected.fill(1.0f);
    expected[4] = 5.0f;
    EXPECT_EQ(gains(), expected);
}

// Space on the focused box or slider acts as play/pause. It neither toggles the box nor types into
// the search field, and arrow, page and home keys leave the slider's value alone.
TEST_F(EqualizerTest, KeysOnTheBoxAndSlidersGoToTheTransport) {
    TfrmMain& w = loaded();
    auto* const edtSearchAudio = FindControl<QLineEdit>(w, "edtSearchAudio");
    auto* const chkEQ = FindControl<QCheckBox>(w, "chkEQ");
    auto* const vsEQB3 = FindControl<app::EqSlider>(w, "vsEQB3");
    selectPlaylistEntry();
    // A click takes the focus out of a field, so the space bar is the transport's again and types
    // nothing into the search.
    edtSearchAudio->setFocus();
    QTest::mouseClick(chkEQ, Qt::LeftButton);
    ASSERT_EQ(w.focusWidget(), chkEQ);
    const bool eqOn = chkEQ->isChecked();
    QTest::keyClick(chkEQ, Qt::Key_Space);
    EXPECT_EQ(state(), PlaybackState::Playing);
    EXPECT_EQ(chkEQ->isChecked(), eqOn) << "no key toggles the box";
    EXPECT_TRUE(edtSearchAudio->text().isEmpty());

    QTest::mouseClick(vsEQB3, Qt::LeftButton);
    ASSERT_EQ(w.focusWidget(), vsEQB3);
    const int band3 = vsEQB3->value();
    for (Qt::Key key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_Home, Qt::Key_Right})
        QTest::keyClick(vsEQB3, key);
    EXPECT_EQ(vsEQB3->value(), band3);
    // Playback is advanced by 1 s and the position tick is run before the second Space, which this
    // test expects to pause.
    advance(1.0);
    tickPosition();
    QTest::keyClick(vsEQB3, Qt::Key_Space);
    EXPECT_EQ(state(), PlaybackState::Paused);
}

} // namespace
