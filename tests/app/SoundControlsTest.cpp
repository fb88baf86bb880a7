// The five sound sliders in the window: their status texts, what reaches the playing stream, the
// right-button reset, the T and P toggles and the reset button.
#include "app/Controls.h"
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

// Adds one helper to the player fixture for the tests that need a stream already playing before
// they touch the controls.
class SoundControlsTest : public PlayerFixture {
protected:
    // Loads a 20-second WAV tone, selects its playlist entry and then releases Space, the same
    // order the second test uses to start playback.
    TfrmMain& playing() {
        TfrmMain& w = showPlayer();
        w.LoadAudio(toneFile(AudioFormat::Wav, 20.0));
        selectPlaylistEntry();
        releaseKey(Qt::Key_Space);
        return w;
    }
};

// Each case moves one slider and reads its status panel. Tempo shows 100 plus the position, so -30
// gives 70% and 75 gives 175%. Values are rounded to whole numbers: -0.3 shows 100%, not Original,
// and 12.6 cents shows +13. Only an exact 0 reads Original. Cents use two digits with a sign, so 5
// becomes +05.
TEST_F(SoundControlsTest, StatusTextsShowWholeNumbersAndOriginalAtZero) {
    TfrmMain& w = showPlayer(); // nothing loaded: only the texts change
    const struct {
        ValueSlider* slider;
        int panel;
        double position;
        const char* text;
    } cases[] = {
        {FindControl<app::ValueSlider>(w, "tbTempo"), app::kPanelTempo, -30, "Tempo: 70%"},
        {FindControl<app::ValueSlider>(w, "tbTempo"), app::kPanelTempo, 75, "Tempo: 175%"},
        {FindControl<app::ValueSlider>(w, "tbTempo"), app::kPanelTempo, -75, "Tempo: 25%"},
        {FindControl<app::ValueSlider>(w, "tbTempo"), app::kPanelTempo, -0.3, "Tempo: 100%"},
        {FindControl<app::ValueSlider>(w, "tbTempo"), app::kPanelTempo, 0, "Tempo: Original"},
        {FindControl<app::ValueSlider>(w, "tbPitch"), app::kPanelPitch, 3, "Pitch: +3 Step"},
        {FindControl<app::ValueSlider>(w, "tbPitch"), app::kPanelPitch, -2, "Pitch: -2 Step"},
        {FindControl<app::ValueSlider>(w, "tbPitch"), app::kPanelPitch, 11, "Pitch: +11 Step"},
        {FindControl<app::ValueSlider>(w, "tbPitch"), app::kPanelPitch, 0, "Pitch: Original"},
        {FindControl<app::ValueSlider>(w, "tbCents"), app::kPanelCents, 5, "Cents: +05"},
        {FindControl<app::ValueSlider>(w, "tbCents"), app::kPanelCents, -5, "Cents : -05"},
        {FindControl<app::ValueSlider>(w, "tbCents"), app::kPanelCents, 95, "Cents: +95"},
        {FindControl<app::ValueSlider>(w, "tbCents"), app::kPanelCents, 12.6, "Cents: +13"},
        {FindControl<app::ValueSlider>(w, "tbCents"), app::kPanelCents, 0, "Cents: Original"},
    };
    // Streaming the position after a failure names the case, since the same slider appears in
    // several rows.
    for (const auto& c : cases) {
        c.slider->setPosition(c.position);
        EXPECT_EQ(FindControl<app::StatusBar>(w, "sb")->panelText(c.panel), c.text) << c.position;
    }
    // Moving sliders with nothing loaded opens no stream, so the session's stream handle stays 0.
    EXPECT_EQ(w.session().stream(), 0u);
}

// Tempo, volume and mix are set before the load and pitch and cents after it. Starting playback
// must apply all five. A second round of changes made while playing must also reach the sound.
TEST_F(SoundControlsTest, SettingsMadeBeforePlaybackAndDuringItReachTheStream) {
    TfrmMain& w = showPlayer();
    auto* const tbTempo = FindControl<app::ValueSlider>(w, "tbTempo");
    auto* const tbVolume = FindControl<app::ValueSlider>(w, "tbVolume");
    auto* const tbMix = FindControl<app::ValueSlider>(w, "tbMix");
    auto* const tbPitch = FindControl<app::ValueSlider>(w, "tbPitch");
    auto* const tbCents = FindControl<app::ValueSlider>(w, "tbCents");
    tbTempo->setPosition(-30);
    tbVolume->setPosition(50);
    tbMix->setPosition(-10);
    w.LoadAudio(toneFile(AudioFormat::Wav, 20.0));
    // A load may set pitch and cents from what is stored for the file; set them afterwards.
    tbPitch->setPosition(3);
    tbCents->setPosition(-50);
    selectPlaylistEntry();
    releaseKey(Qt::Key_Space); // playback start applies them all
    // Plays half a second before the first measurement so the recording starts with playback under
    // way.
    advance(0.5);

    // Position moves by the tempo fraction of the recorded time. At 70% speed, 2.0 s of output
    // covers 1.4 s of the file.
    double before = positionSeconds();
    auto heard = record(2.0);
    EXPECT_NEAR(positionSeconds() - before, 1.4, 0.02) << "70 % speed";
    const auto left = test::channel(heard, 0);
    // Pitch 3 steps and cents -50 make 2.5 semitones up. For 440 Hz that is about 508.4 Hz.
    const double pitched = 440.0 * std::pow(2.0, 2.5 / 12.0);
    EXPECT_NEAR(test::peakFrequencyNear(left, pitched), pitched, 1.0);
    // The volume-50 level is kept as the reference for the later louder check. The right channel
    // must stay under 1% of it because mix -10 pans hard left.
    const double halfVolume = test::rms(left);
    EXPECT_GT(halfVolume, 0.05);
    EXPECT_LT(test::rms(test::channel(heard, 1)), halfVolume / 100) << "panned hard left";

    // These changes are made while the stream plays, so they test live updates rather than the
    // values applied at start.
    tbVolume->setPosition(100);
    tbMix->setPosition(0);
    tbTempo->setPosition(50);
    tbPitch->setPosition(-11);
    tbCents->setPosition(-95);
    advance(0.5);
    before = positionSeconds();
    heard = record(2.0);
    // At 150% speed, 2.0 s of output covers 3.0 s of the file.
    EXPECT_NEAR(positionSeconds() - before, 3.0, 0.03) << "150 % speed";
    // -11 steps plus -95 cents is -11.95 semitones, about 220.6 Hz.
    const double lowered = 440.0 * std::pow(2.0, -11.95 / 12.0);
    EXPECT_NEAR(test::peakFrequencyNear(test::channel(heard, 0), lowered), lowered, 1.0);
    // Volume 100 must give at least 1.3 times the level measured at volume 50.
    EXPECT_GT(test::rms(test::channel(heard, 0)), 1.3 * halfVolume) << "louder at 100";
    // With mix back at 0 both channels must carry the same level, within 5%.
    EXPECT_NEAR(test::rms(test::channel(heard, 1)), test::rms(test::channel(heard, 0)),
                0.05 * test::rms(test::channel(heard, 0)))
        << "centred";
}

// A right click returns tempo, pitch, cents and mix to 0 and volume to 100. Each slider is first
// moved away from that default so the click has something to undo.
TEST_F(SoundControlsTest, ARightClickReturnsASliderToItsDefault) {
    TfrmMain& w = showPlayer();
    const struct {
        ValueSlider* slider;
        double moved, fallback;
    } cases[] = {
        {FindControl<app::ValueSlider>(w, "tbTempo"), -30, 0},
        {FindControl<app::ValueSlider>(w, "tbPitch"), 4, 0},
        {FindControl<app::ValueSlider>(w, "tbCents"), -35, 0},
        {FindControl<app::ValueSlider>(w, "tbVolume"), 40, 100},
        {FindControl<app::ValueSlider>(w, "tbMix"), 7, 0},
    };
    for (const auto& c : cases) {
        c.slider->setPosition(c.moved);
        QTest::mouseClick(c.slider, Qt::RightButton);
        EXPECT_EQ(c.slider->position(), c.fallback) << c.slider->objectName().toStdString();
    }
    EXPECT_EQ(FindControl<app::StatusBar>(w, "sb")->panelText(app::kPanelTempo), "Tempo: Original");
    // The tempo reset clears the current tempo but leaves the session's previous non-zero value at
    // -30.
    EXPECT_EQ(w.session().tempoPrevious(), -30) << "the last non-zero tempo is kept";
}

// The toggles' rules are the session's; here the keys reach it and the sliders and texts show it.
TEST_F(SoundControlsTest, TheTAndPKeysToggleThroughTheSessionAndTheSlidersShowIt) {
    // The rows run in order and each depends on the state left by the one before. The first T goes
    // from -30 to 0, the second goes back to -30. P does the same between 2 and 0.
    TfrmMain& w = playing();
    auto* const tbTempo = FindControl<app::ValueSlider>(w, "tbTempo");
    auto* const tbPitch = FindControl<app::ValueSlider>(w, "tbPitch");
    auto* const sb = FindControl<app::StatusBar>(w, "sb");
    tbTempo->setPosition(-30);
    tbPitch->setPosition(2);
    const struct {
        Qt::Key key;
        ValueSlider* slider;
        int panel;
        double position;
        const char* text;
    } steps[] = {
        {Qt::Key_T, tbTempo, app::kPanelTempo, 0, "Tempo: Original"},
        {Qt::Key_T, tbTempo, app::kPanelTempo, -30, "Tempo: 70%"},
        {Qt::Key_P, tbPitch, app::kPanelPitch, 0, "Pitch: Original"},
        {Qt::Key_P, tbPitch, app::kPanelPitch, 2, "Pitch: +2 Step"},
    };
    // Every press is checked in three places: the slider, its status text and the session value
    // behind them.
    for (const auto& step : steps) {
        releaseKey(step.key);
        EXPECT_EQ(step.slider->position(), step.position) << step.text;
        EXPECT_EQ(sb->panelText(step.panel), step.text);
        // A T row compares against the session tempo and a P row against the session pitch.
        EXPECT_EQ(step.key == Qt::Key_T ? w.session().tempo() : w.session().pitch(), step.position)
            << step.text;
    }
}

// What the reset restores is the session's rule; here the button reaches it and every control
// shows the result.
TEST_F(SoundControlsTest, TheResetButtonResetsTheSessionAndTheControlsShowIt) {
    // Every control is first moved off its default and the equaliser is switched on, so the checks
    // after the reset can tell a restored value from an untouched one.
    TfrmMain& w = playing();
    auto* const tbVolume = FindControl<app::ValueSlider>(w, "tbVolume");
    auto* const tbPitch = FindControl<app::ValueSlider>(w, "tbPitch");
    auto* const tbCents = FindControl<app::ValueSlider>(w, "tbCents");
    auto* const tbTempo = FindControl<app::ValueSlider>(w, "tbTempo");
    auto* const tbMix = FindControl<app::ValueSlider>(w, "tbMix");
    auto* const chkEQ = FindControl<QCheckBox>(w, "chkEQ");
    auto* const sb = FindControl<app::StatusBar>(w, "sb");
    tbVolume->setPosition(30);
    tbPitch->setPosition(3);
    tbCents->setPosition(25);
    tbTempo->setPosition(-40);
    tbMix->setPosition(4);
    // Two equaliser bands are set away from 10 (one to 0, one to 17) so the loop below can see
    // them come back.
    FindControl<app::EqSlider>(w, "vsEQB2")->setValue(0);
    FindControl<app::EqSlider>(w, "vsEQB7")->setValue(17);
    QTest::mouseClick(chkEQ, Qt::LeftButton);
    // Stops here if the checkbox click did not turn the equaliser on, because the unchecked check
    // after the reset would then prove nothing.
    ASSERT_TRUE(w.session().eqOn());

    QTest::mouseClick(FindControl<app::WrapButton>(w, "btnDefaultSettings"),
                      Qt::RightButton); // any button
    EXPECT_EQ(w.session().tempo(), 0) << "the session was reset";
    EXPECT_EQ(tbVolume->position(), 100);
    EXPECT_EQ(tbPitch->position(), 0);
    EXPECT_EQ(tbCents->position(), 0);
    EXPECT_EQ(tbTempo->position(), 0);
    // Mix stays at 4: the reset leaves it where it was, unlike the four sliders above.
    EXPECT_EQ(tbMix->position(), 4);
    for (app::EqSlider* slider : EqSliders(w))
        EXPECT_EQ(slider->value(), 10) << slider->objectName().toStdString();
    EXPECT_FALSE(chkEQ->isChecked());
    EXPECT_EQ(sb->panelText(app::kPanelTempo), "Tempo: Original");
    EXPECT_EQ(sb->panelText(app::kPanelPitch), "Pitch: Original");
    EXPECT_EQ(sb->panelText(app::kPanelCents), "Cents: Original");
}

} // namespace
