// The sound values on the session: the T and P toggles, the reset, the ranges, and the pitch the
// engine gets from the pitch and cents values.
#include "practice/SessionFixture.h"

#include <cmath>

namespace brivano::practice::test {
namespace {

class SoundValuesTest : public SessionFixture {};

// Cents count as hundredths of a semitone: -11 and -95 give -11 - 0.95 = -11.95.
TEST(PitchFormula, StepsPlusHundredthsOfCents) {
    EXPECT_DOUBLE_EQ(PitchSemitones(-11, -95), -11.95);
    EXPECT_DOUBLE_EQ(PitchSemitones(2, 0), 2.0);
    EXPECT_DOUBLE_EQ(PitchSemitones(0, 35), 0.35);
}

TEST_F(SoundValuesTest, TTogglesTheTempoBetweenZeroAndItsLastValue) {
    // No tempo was ever set, so the toggle has no last value and stays at 0.
    m_session.toggleTempo();
    EXPECT_EQ(m_session.tempo(), 0) << "never moved: nothing to go back to";
    m_session.setTempo(-30);
    m_session.toggleTempo();
    EXPECT_EQ(m_session.tempo(), 0);
    m_session.toggleTempo();
    EXPECT_EQ(m_session.tempo(), -30);
    EXPECT_EQ(m_session.tempoPrevious(), -30);
}

TEST_F(SoundValuesTest, PTogglesPitchAndCentsEachByItself) {
    // Cents end at 0 with -20 remembered. The toggle moves pitch from 2 to 0 and cents from 0 to
    // -20, each by its own remembered value, and the second toggle moves both back.
    m_session.setCents(-20);
    m_session.setCents(0);
    m_session.setPitch(2);
    m_session.togglePitch();
    EXPECT_EQ(m_session.pitch(), 0);
    EXPECT_EQ(m_session.cents(), -20);
    m_session.togglePitch();
    EXPECT_EQ(m_session.pitch(), 2);
    EXPECT_EQ(m_session.cents(), 0);
}

TEST_F(SoundValuesTest, TheResetRestoresEverythingButThePanAndKeepsTheToggles) {
    load();
    m_session.togglePlay();
    m_session.setVolume(30);
    m_session.setPitch(3);
    m_session.setCents(25);
    m_session.setTempo(-40);
    m_session.setPan(4);
    m_session.setEqBand(2, 0);
    m_session.setEqOn(true);
    audio::PeakEqBand band;
    // The band can be read before the reset, which shows the equaliser is on the stream; the
    // failing read after the reset then proves it was removed.
    ASSERT_TRUE(m_harness.engine.getEqBand(m_session.equalizerEffect(), band));
    m_session.setDefaults();
    EXPECT_EQ(m_session.volume(), 100);
    EXPECT_EQ(m_session.pitch(), 0);
    EXPECT_EQ(m_session.cents(), 0);
    EXPECT_EQ(m_session.tempo(), 0);
    EXPECT_EQ(m_session.pan(), 4);
    EXPECT_EQ(m_session.eqBand(2), kEqBandDefault);
    EXPECT_FALSE(m_session.eqOn());
    EXPECT_EQ(m_session.tempoPrevious(), -40);
    EXPECT_EQ(m_session.pitchPrevious(), 3);
    EXPECT_EQ(m_session.centsPrevious(), 25);
    EXPECT_FALSE(m_harness.engine.getEqBand(m_session.equalizerEffect(), band))
        << "the equaliser is taken off the stream";
    // The tempo is 0 after the reset, so 1 s of output moves the position by 1 s.
    play(0.5);
    const double before = position();
    play(1.0);
    EXPECT_NEAR(position() - before, 1.0, 0.02) << "the stream plays at the original tempo";
}

TEST_F(SoundValuesTest, ValuesOutsideTheirRangesAreIgnored) {
    m_session.setTempo(-30);
    // 80 is outside the slider and is dropped, which keeps -30. The values after it sit just
    // outside their ranges, so each field keeps its default.
    m_session.setTempo(80);
    m_session.setPitch(12);
    m_session.setCents(-100);
    m_session.setVolume(110);
    m_session.setPan(-11);
    m_session.setEqBand(0, 20);
    EXPECT_EQ(m_session.tempo(), -30);
    EXPECT_EQ(m_session.pitch(), 0);
    EXPECT_EQ(m_session.cents(), 0);
    EXPECT_EQ(m_session.volume(), 100);
    EXPECT_EQ(m_session.pan(), 0);
    EXPECT_EQ(m_session.eqBand(0), kEqBandDefault);
}

TEST_F(SoundValuesTest, PlaybackCarriesTheValuesToTheStream) {
    load();
    m_session.setTempo(-30); // set before playback: the stream gets it when playing starts
    m_session.togglePlay();
    play(0.5);
    double before = position();
    play(1.0);
    // At -30 the stream plays at 70 %, so 1 s of output moves the song 0.7 s.
    EXPECT_NEAR(position() - before, 0.7, 0.02);

    m_session.toggleTempo(); // while playing: the stream follows at once
    play(0.5);
    before = position();
    play(1.0);
    EXPECT_NEAR(position() - before, 1.0, 0.02);
}

} // namespace
} // namespace brivano::practice::test
