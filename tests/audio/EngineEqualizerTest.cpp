// The peaking equaliser and the spectrum data, measured on what the engine outputs.
#include "EngineTestSupport.h"

#include "audio/Biquad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace brivano::test {
namespace {

using namespace brivano::audio;

// The player's eight bands.
constexpr float kCentres[8] = {30, 64, 115, 250, 560, 1000, 2000, 3000};

// Converts an amplitude ratio to decibels as 20·log10(ratio): a ratio of 2 gives about 6.02 dB,
// 0.5 about −6.02 dB, and a ratio of 0 gives minus infinity.
double toDb(double ratio) {
    return 20.0 * std::log10(ratio);
}

// Adds an equaliser effect to the stream and writes all eight bands, b = 0..7, at the centres in
// kCentres, each 0.5 octave wide and flat at 0 dB. Later tests then change only gains through
// setGain, and a flat band leaves its frequencies as they were.
FxHandle addPlayerEqualizer(AudioEngine& engine, StreamHandle s) {
    const FxHandle fx = engine.addEqualizer(s);
    for (int b = 0; b < 8; ++b) {
        PeakEqBand band;
        band.lBand = b;
        band.fBandwidth = 0.5f;
        band.fCenter = kCentres[b];
        band.fGain = 0.0f;
        engine.setEqBand(fx, band);
    }
    return fx;
}

// Reads the band's current record before writing so that its centre, bandwidth and channel are
// kept and only the gain changes. A failed ASSERT here returns from this helper only; the calling
// test goes on.
void setGain(AudioEngine& engine, FxHandle fx, int b, float gain) {
    PeakEqBand band;
    band.lBand = b;
    ASSERT_TRUE(engine.getEqBand(fx, band));
    band.fGain = gain;
    ASSERT_TRUE(engine.setEqBand(fx, band));
}

TEST(EngineEqualizer, EachBandGivesItsGainAtItsCentre) {
    // Gains from the sliders' range (-9..+10 dB) and beyond.
    const float gains[8] = {10.0f, -9.0f, 6.0f, -3.0f, 1.0f, -6.0f, 9.0f, -12.0f};
    for (int b = 0; b < 8; ++b) {
        EngineHarness h;
        const Samples source = sine(2.0, kCentres[b], 0.25);
        const StreamHandle s = h.load(source);
        const FxHandle fx = addPlayerEqualizer(h.engine, s);
        setGain(h.engine, fx, b, gains[b]);
        h.engine.play(s, false);
        // Two seconds of output; only the second is measured.
        const Samples out = h.pull(2 * kSampleRate);
        // The last second, after the filters have settled.
        const double in = rms(slice(channel(source, 0), kSampleRate, kSampleRate));
        for (int ch = 0; ch < 2; ++ch) {
            const double got = rms(slice(channel(out, ch), kSampleRate, kSampleRate));
            EXPECT_NEAR(toDb(got / in), gains[b], 0.5) << "band " << b << " channel " << ch;
        }
    }
}

// Checks the coefficients alone first, then runs a BiquadState over real sines to show that the
// reported response matches what filtering does.
TEST(EngineEqualizer, TheFilterReportsTheGainItApplies) {
    // Off the centre the response falls off; what the coefficients report is what is heard.
    const BiquadCoefficients c = BiquadCoefficients::peaking(kSampleRate, 1000.0, 8.0, 0.5, 0.0);
    // At the centre the peaking response equals the requested gain almost exactly.
    EXPECT_NEAR(c.gainDbAt(kSampleRate, 1000.0), 8.0, 1e-9);
    EXPECT_NEAR(c.gainDbAt(kSampleRate, 10.0), 0.0, 0.01);
    EXPECT_NEAR(c.gainDbAt(kSampleRate, 20000.0), 0.0, 0.05);
    // The band edges of a 0.5-octave band lie a quarter octave either side of the centre, at
    // half the gain in dB (the cookbook's bandwidth definition for peaking filters).
    EXPECT_NEAR(c.gainDbAt(kSampleRate, 1000.0 * std::pow(2.0, 0.25)), 4.0, 0.3);
    EXPECT_NEAR(c.gainDbAt(kSampleRate, 1000.0 * std::pow(2.0, -0.25)), 4.0, 0.3);
    // Bandwidth 0 with Q 2 builds the same filter family from Q instead of octaves; the centre
    // gain must still be exact.
    const BiquadCoefficients byQ = BiquadCoefficients::peaking(kSampleRate, 1000.0, -6.0, 0.0, 2.0);
    EXPECT_NEAR(byQ.gainDbAt(kSampleRate, 1000.0), -6.0, 1e-9);

    // These frequencies are off the centre: 1190 Hz is near the upper band edge, since 1000·2^0.25
    // ≈ 1189.2 Hz, where about 4 dB is expected.
    for (double hz : {700.0, 1190.0, 1500.0}) {
        std::vector<float> x(kSampleRate);
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] = static_cast<float>(
                std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / kSampleRate));
        // The input level is taken before the loop below overwrites x in place. The first
        // half-second is skipped while the filter settles.
        const double in = rms(slice(x, kSampleRate / 2, kSampleRate / 2));
        // A fresh state for each frequency, so the previous tone's history does not leak in.
        BiquadState state;
        for (float& v : x)
            v = static_cast<float>(state.process(c, v));
        EXPECT_NEAR(toDb(rms(slice(x, kSampleRate / 2, kSampleRate / 2)) / in),
                    c.gainDbAt(kSampleRate, hz), 0.05)
            << hz;
    }
}

// Band 6 round-trips every field, including Q and channel. Five records that are each bad in one
// way must fail with ErrorCode::Parameter, and band 0 must still hold what addPlayerEqualizer set.
TEST(EngineEqualizer, BandsReadBackAndBadRecordsAreRejected) {
    EngineHarness h;
    const StreamHandle s = h.load(sine(1.0, 440.0));
    const FxHandle fx = addPlayerEqualizer(h.engine, s);
    PeakEqBand set;
    set.lBand = 6;
    set.fBandwidth = 0.0f;
    set.fQ = 1.5f;
    set.fCenter = 2000.0f;
    set.fGain = -4.0f;
    set.lChannel = 2;
    ASSERT_TRUE(h.engine.setEqBand(fx, set));
    PeakEqBand got;
    got.lBand = 6;
    ASSERT_TRUE(h.engine.getEqBand(fx, got));
    EXPECT_EQ(got.fBandwidth, 0.0f);
    EXPECT_EQ(got.fQ, 1.5f);
    EXPECT_EQ(got.fCenter, 2000.0f);
    EXPECT_EQ(got.fGain, -4.0f);
    EXPECT_EQ(got.lChannel, 2);

    struct Case {
        const char* name;
        PeakEqBand band;
    };
    std::vector<Case> bad;
    PeakEqBand b;
    b.lBand = 8;
    bad.push_back({"band 8", b});
    // Each case starts from a default record so that only one field is wrong.
    b = PeakEqBand{};
    b.lBand = -1;
    bad.push_back({"band -1", b});
    b = PeakEqBand{};
    // At 44100 Hz the Nyquist frequency is 22050 Hz, so 23000 Hz is out of range.
    b.fCenter = 23000.0f;
    bad.push_back({"centre above Nyquist", b});
    b = PeakEqBand{};
    b.fBandwidth = 0.0f;
    b.fQ = 0.0f;
    bad.push_back({"neither bandwidth nor Q", b});
    b = PeakEqBand{};
    b.fGain = NAN;
    bad.push_back({"gain not a number", b});
    for (const Case& c : bad) {
        EXPECT_FALSE(h.engine.setEqBand(fx, c.band)) << c.name;
        EXPECT_EQ(h.engine.lastError(), ErrorCode::Parameter) << c.name;
    }
    // Band 0 was set to 30 Hz by addPlayerEqualizer; that is unchanged after all five rejections.
    got = PeakEqBand{};
    got.lBand = 0;
    ASSERT_TRUE(h.engine.getEqBand(fx, got));
    EXPECT_EQ(got.fCenter, 30.0f) << "a rejected record changes no band";
}

// The effect is added without the player's bands, so band 5 is the only one set. Its +6 dB on
// channel 1 must show in output channel 0 and leave channel 1 within 0.01 dB of the input.
TEST(EngineEqualizer, ABandOnOneChannelLeavesTheOtherAlone) {
    EngineHarness h;
    const Samples source = sine(1.5, 1000.0, 0.25);
    const StreamHandle s = h.load(source);
    const FxHandle fx = h.engine.addEqualizer(s);
    PeakEqBand band;
    band.lBand = 5;
    band.fCenter = 1000.0f;
    band.fGain = 6.0f;
    band.lChannel = 1; // the first (left) channel only
    ASSERT_TRUE(h.engine.setEqBand(fx, band));
    h.engine.play(s, false);
    const Samples out = h.pull(kSampleRate + kSampleRate / 2);
    // The window from 0.5 s to 1.5 s skips the filter's settling.
    const double in = rms(slice(channel(source, 0), kSampleRate / 2, kSampleRate));
    EXPECT_NEAR(toDb(rms(slice(channel(out, 0), kSampleRate / 2, kSampleRate)) / in), 6.0, 0.5);
    EXPECT_NEAR(toDb(rms(slice(channel(out, 1), kSampleRate / 2, kSampleRate)) / in), 0.0, 0.01);
}

// Two bands are boosted and cut so the output is sure to differ. After removeFx and a fade
// allowance, the output must equal the source bit for bit.
TEST(EngineEqualizer, RemovingTheEffectGivesTheInputBack) {
    EngineHarness h;
    const Samples source = noise(2.0, 3);
    const StreamHandle s = h.load(source);
    const FxHandle fx = addPlayerEqualizer(h.engine, s);
    setGain(h.engine, fx, 5, 10.0f);
    setGain(h.engine, fx, 1, -9.0f);
    h.engine.play(s, false);
    // 22050 frames is half a second of equalised output.
    const Samples equalised = h.pull(22050);
    bool differs = false;
    for (std::size_t i = 0; i < equalised.size() && !differs; ++i)
        differs = equalised[i] != source[i];
    EXPECT_TRUE(differs) << "the equaliser had no effect";

    ASSERT_TRUE(h.engine.removeFx(s, fx));
    h.pull(2048); // the effect fades out over some milliseconds
    const Samples after = h.pull(20000);
    // Output is interleaved stereo, so after 22050 + 2048 = 24098 frames the source sample index
    // is 48196 + i.
    for (std::size_t i = 0; i < after.size(); ++i)
        ASSERT_EQ(after[i], source[2 * (22050 + 2048) + i]) << i;
}

// A 200 Hz tone plays for 4410 frames (0.1 s) first. After each step, 8820 frames (0.2 s) are
// pulled in 256-frame blocks, and the left channel's roughness must stay below 2.0.
TEST(EngineEqualizer, AddingRemovingAndMovingBandsDoNotClick) {
    const double hz = 200.0;
    EngineHarness h;
    const StreamHandle s = h.load(sine(5.0, hz, 0.5));
    h.engine.play(s, false);
    h.pull(4410);
    // Captured by reference: the "move" and "remove" steps use the handle that "add" stores here.
    FxHandle fx = 0;
    struct Step {
        const char* name;
        std::function<void()> apply;
    };
    const std::vector<Step> steps = {
        {"add",
         [&] {
             fx = addPlayerEqualizer(h.engine, s);
             setGain(h.engine, fx, 3, 10.0f);
         }},
        {"move", [&] { setGain(h.engine, fx, 3, -9.0f); }},
        {"remove", [&] { h.engine.removeFx(s, fx); }},
    };
    for (const Step& step : steps) {
        step.apply();
        const Samples out = h.pull(8820, 256);
        EXPECT_LT(roughness(channel(out, 0), hz), 2.0) << step.name;
    }
}

// 40·44100/1024 ≈ 1722.66 Hz lies exactly on bin 40. A full-scale tone then reads 0.5 there, and
// bins more than two away read below 0.001.
TEST(EngineSpectrum, AFullScaleSineGivesHalfInItsBin) {
    // Bin 40 of a 1024-point FFT at 44100 Hz.
    const double hz = 40.0 * kSampleRate / 1024.0;
    EngineHarness h;
    const StreamHandle s = h.load(sine(1.0, hz, 1.0));
    h.engine.play(s, false);
    // 4096 frames are pulled so the analysis has a full window before it is read.
    h.pull(4096);
    std::array<float, kFftBins> m{};
    ASSERT_TRUE(h.engine.getFft(s, m));
    EXPECT_NEAR(m[40], 0.5, 0.01);
    for (int k = 0; k < kFftBins; ++k) {
        if (std::abs(k - 40) > 2) {
            EXPECT_LT(m[k], 0.001) << k;
        }
    }
    // Paused, the data stays that of the last output.
    h.engine.pause(s);
    h.pull(2048);
    std::array<float, kFftBins> paused{};
    ASSERT_TRUE(h.engine.getFft(s, paused));
    EXPECT_NEAR(paused[40], 0.5, 0.01);
}

// Bin 100 is 100·44100/1024 ≈ 4306.6 Hz. Opposite channels cancel to nothing, and a left-only tone
// reads 0.25, half the 0.5 of a tone in both, as an average of the two channels gives.
TEST(EngineSpectrum, ChannelsAreMixed) {
    const double hz = 100.0 * kSampleRate / 1024.0;
    EngineHarness h;
    const StreamHandle opposite = h.load(sine(1.0, hz, 1.0, -1.0f));
    h.engine.play(opposite, false);
    h.pull(4096);
    std::array<float, kFftBins> m{};
    ASSERT_TRUE(h.engine.getFft(opposite, m));
    EXPECT_LT(m[100], 1e-4) << "left and right cancel when mixed";
    h.engine.freeStream(opposite);

    const StreamHandle leftOnly = h.load(sine(1.0, hz, 1.0, 0.0f));
    h.engine.play(leftOnly, false);
    h.pull(4096);
    ASSERT_TRUE(h.engine.getFft(leftOnly, m));
    EXPECT_NEAR(m[100], 0.25, 0.01);
}

} // namespace
} // namespace brivano::test
