// The five sound sliders in the window: their status texts, what reaches the playing stream, the
// right-button reset, the T and P toggles and the reset button.
#include "app/EqSlider.h"
#include "app/PlayerFixture.h"
#include "app/StatusBar.h"
#include "app/ValueSlider.h"
#include "app/WrapButton.h"
#include "audio/EngineTestSupport.h"

#include <QCheckBox>
#include <cmath>

using namespace brivano;
using namespace brivano::testing;
using app::TfrmMain;
using app::ValueSlider;
using test::AudioFormat;

namespace {

class SoundControlsTest : public PlayerFixture {
protected:
    TfrmMain& playing() {
        TfrmMain& w = showPlayer();
        w.LoadAudio(toneFile(AudioFormat::Wav, 20.0));
        selectPlaylistEntry();
        releaseKey(Qt::Key_Space);
        return w;
    }
};

TEST_F(SoundControlsTest, StatusTextsShowWholeNumbersAndOriginalAtZero) {
    TfrmMain& w = showPlayer(); // nothing loaded: only the texts change
    const struct {
        ValueSlider* slider;
        int panel;
        double position;
        const char* text;
    } cases[] = {
        {w.tbTempo, app::kPanelTempo, -30, "Tempo: 70%"},
        {w.tbTempo, app::kPanelTempo, 75, "Tempo: 175%"},
        {w.tbTempo, app::kPanelTempo, -75, "Tempo: 25%"},
        {w.tbTempo, app::kPanelTempo, -0.3, "Tempo: 100%"},
        {w.tbTempo, app::kPanelTempo, 0, "Tempo: Original"},
        {w.tbPitch, app::kPanelPitch, 3, "Pitch: +3 Step"},
        {w.tbPitch, app::kPanelPitch, -2, "Pitch: -2 Step"},
        {w.tbPitch, app::kPanelPitch, 11, "Pitch: +11 Step"},
        {w.tbPitch, app::kPanelPitch, 0, "Pitch: Original"},
        {w.tbCents, app::kPanelCents, 5, "Cents: +05"},
        {w.tbCents, app::kPanelCents, -5, "Cents : -05"},
        {w.tbCents, app::kPanelCents, 95, "Cents: +95"},
        {w.tbCents, app::kPanelCents, 12.6, "Cents: +13"},
        {w.tbCents, app::kPanelCents, 0, "Cents: Original"},
    };
    for (const auto& c : cases) {
        c.slider->setPosition(c.position);
        EXPECT_EQ(w.sb->panelText(c.panel), c.text) << c.position;
    }
    EXPECT_EQ(w.session().stream(), 0u);
}

TEST_F(SoundControlsTest, SettingsMadeBeforePlaybackAndDuringItReachTheStream) {
    TfrmMain& w = showPlayer();
    w.tbTempo->setPosition(-30);
    w.tbVolume->setPosition(50);
    w.tbMix->setPosition(-10);
    w.LoadAudio(toneFile(AudioFormat::Wav, 20.0));
    // A load may set pitch and cents from what is stored for the file; set them afterwards.
    w.tbPitch->setPosition(3);
    w.tbCents->setPosition(-50);
    selectPlaylistEntry();
    releaseKey(Qt::Key_Space); // playback start applies them all
    advance(0.5);

    double before = positionSeconds();
    auto heard = record(2.0);
    EXPECT_NEAR(positionSeconds() - before, 1.4, 0.02) << "70 % speed";
    const auto left = test::channel(heard, 0);
    const double pitched = 440.0 * std::pow(2.0, 2.5 / 12.0);
    EXPECT_NEAR(test::peakFrequencyNear(left, pitched), pitched, 1.0);
    const double halfVolume = test::rms(left);
    EXPECT_GT(halfVolume, 0.05);
    EXPECT_LT(test::rms(test::channel(heard, 1)), halfVolume / 100) << "panned hard left";

    w.tbVolume->setPosition(100);
    w.tbMix->setPosition(0);
    w.tbTempo->setPosition(50);
    w.tbPitch->setPosition(-11);
    w.tbCents->setPosition(-95);
    advance(0.5);
    before = positionSeconds();
    heard = record(2.0);
    EXPECT_NEAR(positionSeconds() - before, 3.0, 0.03) << "150 % speed";
    const double lowered = 440.0 * std::pow(2.0, -11.95 / 12.0);
    EXPECT_NEAR(test::peakFrequencyNear(test::channel(heard, 0), lowered), lowered, 1.0);
    EXPECT_GT(test::rms(test::channel(heard, 0)), 1.3 * halfVolume) << "louder at 100";
    EXPECT_NEAR(test::rms(test::channel(heard, 1)), test::rms(test::channel(heard, 0)),
                0.05 * test::rms(test::channel(heard, 0)))
        << "centred";
}

TEST_F(SoundControlsTest, ARightClickReturnsASliderToItsDefault) {
    TfrmMain& w = showPlayer();
    const struct {
        ValueSlider* slider;
        double moved, fallback;
    } cases[] = {
        {w.tbTempo, -30, 0},   {w.tbPitch, 4, 0}, {w.tbCents, -35, 0},
        {w.tbVolume, 40, 100}, {w.tbMix, 7, 0},
    };
    for (const auto& c : cases) {
        c.slider->setPosition(c.moved);
        QTest::mouseClick(c.slider, Qt::RightButton);
        EXPECT_EQ(c.slider->position(), c.fallback) << c.slider->objectName().toStdString();
    }
    EXPECT_EQ(w.sb->panelText(app::kPanelTempo), "Tempo: Original");
    EXPECT_EQ(w.session().tempoPrevious(), -30) << "the last non-zero tempo is kept";
}

TEST_F(SoundControlsTest, TTogglesTheTempoBetweenZeroAndItsLastValue) {
    TfrmMain& w = playing();
    releaseKey(Qt::Key_T);
    EXPECT_EQ(w.tbTempo->position(), 0) << "never moved: nothing to go back to";

    w.tbTempo->setPosition(-30);
    releaseKey(Qt::Key_T);
    EXPECT_EQ(w.tbTempo->position(), 0);
    EXPECT_EQ(w.sb->panelText(app::kPanelTempo), "Tempo: Original");
    double before = positionSeconds();
    advance(1.0);
    EXPECT_NEAR(positionSeconds() - before, 1.0, 0.02);

    releaseKey(Qt::Key_T);
    EXPECT_EQ(w.tbTempo->position(), -30);
    EXPECT_EQ(w.sb->panelText(app::kPanelTempo), "Tempo: 70%");
    advance(0.5);
    before = positionSeconds();
    advance(1.0);
    EXPECT_NEAR(positionSeconds() - before, 0.7, 0.02);
}

TEST_F(SoundControlsTest, PTogglesPitchAndCentsEachByItself) {
    TfrmMain& w = playing();
    w.tbCents->setPosition(-20);
    w.tbCents->setPosition(0);
    w.tbPitch->setPosition(2);

    releaseKey(Qt::Key_P);
    EXPECT_EQ(w.tbPitch->position(), 0);
    EXPECT_EQ(w.tbCents->position(), -20);
    advance(0.5);
    const double down = 440.0 * std::pow(2.0, -0.2 / 12.0);
    EXPECT_NEAR(test::peakFrequencyNear(test::channel(record(1.0), 0), down), down, 1.0);

    releaseKey(Qt::Key_P);
    EXPECT_EQ(w.tbPitch->position(), 2);
    EXPECT_EQ(w.tbCents->position(), 0);
    EXPECT_EQ(w.sb->panelText(app::kPanelPitch), "Pitch: +2 Step");
    EXPECT_EQ(w.sb->panelText(app::kPanelCents), "Cents: Original");
    advance(0.5);
    const double up = 440.0 * std::pow(2.0, 2.0 / 12.0);
    EXPECT_NEAR(test::peakFrequencyNear(test::channel(record(1.0), 0), up), up, 1.0);
}

TEST_F(SoundControlsTest, TheResetButtonRestoresEverythingButThePan) {
    TfrmMain& w = playing();
    w.tbVolume->setPosition(30);
    w.tbPitch->setPosition(3);
    w.tbCents->setPosition(25);
    w.tbTempo->setPosition(-40);
    w.tbMix->setPosition(4);
    w.vsEQB2->setValue(0);
    w.vsEQB7->setValue(17);
    QTest::mouseClick(w.chkEQ, Qt::LeftButton);
    audio::PeakEqBand band;
    ASSERT_TRUE(m_engine.getEqBand(w.session().equalizerEffect(), band));

    QTest::mouseClick(w.btnDefaultSettings, Qt::RightButton); // any button
    EXPECT_EQ(w.tbVolume->position(), 100);
    EXPECT_EQ(w.tbPitch->position(), 0);
    EXPECT_EQ(w.tbCents->position(), 0);
    EXPECT_EQ(w.tbTempo->position(), 0);
    EXPECT_EQ(w.tbMix->position(), 4);
    for (app::EqSlider* slider : w.eqSliders())
        EXPECT_EQ(slider->value(), 10) << slider->objectName().toStdString();
    EXPECT_FALSE(w.chkEQ->isChecked());
    EXPECT_FALSE(m_engine.getEqBand(w.session().equalizerEffect(), band))
        << "the equaliser is removed";
    EXPECT_EQ(w.sb->panelText(app::kPanelTempo), "Tempo: Original");
    EXPECT_EQ(w.sb->panelText(app::kPanelPitch), "Pitch: Original");
    EXPECT_EQ(w.sb->panelText(app::kPanelCents), "Cents: Original");
    EXPECT_EQ(w.session().tempoPrevious(), -40) << "the toggles keep their last values";
    EXPECT_EQ(w.session().pitchPrevious(), 3);
    EXPECT_EQ(w.session().centsPrevious(), 25);

    advance(0.5);
    const double before = positionSeconds();
    const auto heard = record(1.0);
    EXPECT_NEAR(positionSeconds() - before, 1.0, 0.02);
    EXPECT_NEAR(test::peakFrequencyNear(test::channel(heard, 0), 440.0), 440.0, 1.0);
    EXPECT_GT(test::rms(test::channel(heard, 1)), 1.2 * test::rms(test::channel(heard, 0)))
        << "still panned right";
}

} // namespace
