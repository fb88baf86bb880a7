// Tempo and pitch as heard: durations, frequencies, the neutral path and the hand-overs.
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace brivano::test {
namespace {

using namespace brivano::audio;

// Source length for the tempo and pitch tests; at 44100 frames a second it is 176400 frames.
constexpr double kSourceSeconds = 4.0;

// Runs every tempo under each stretcher in turn, with a fresh harness each time, so no setting
// carries over between cases.
TEST(EngineTempo, LengthScalesWithTempoAndThePitchStays) {
    for (StretchEngine e : kStretchers)
        for (float tempo : {-75.0f, -30.0f, 0.0f, 30.0f, 75.0f}) {
            SCOPED_TRACE(stretcherName(e));
            EngineHarness h;
            const StreamHandle s = h.load(sine(kSourceSeconds, 440.0));
            useStretcher(h.engine, s, e);
            h.engine.setTempo(s, tempo);
            h.engine.play(s, false);
            const Samples out = h.pullToEnd(s);
            // Output frames are source frames divided by the speed factor; for example, tempo 75
            // gives 176400 / 1.75 = 100800 frames, with a tolerance of 504 frames.
            const double expected = kSourceSeconds * kSampleRate / (1.0 + tempo / 100.0);
            EXPECT_NEAR(static_cast<double>(out.size() / 2), expected, expected * 0.005) << tempo;
            // One second from the middle, away from the stretcher's start and end.
            const auto left = channel(out, 0);
            // Starts 22050 frames before the middle of the left channel and takes 44100 frames, so
            // the window is centred on the output.
            const auto mid = slice(left, left.size() / 2 - 22050, 44100);
            EXPECT_NEAR(peakFrequencyNear(mid, 440.0), 440.0, 1.0) << tempo;
        }
}

TEST(EnginePitch, SemitonesAndCentsShiftTheFrequencyButNotTheLength) {
    struct Case {
        int semitones;
        int cents;
    };
    for (StretchEngine e : kStretchers)
        for (const Case c :
             {Case{3, 0}, Case{-5, 0}, Case{0, 50}, Case{2, -20}, Case{-11, -95}, Case{11, 95}}) {
            SCOPED_TRACE(stretcherName(e));
            EngineHarness h;
            const StreamHandle s = h.load(sine(kSourceSeconds, 440.0));
            useStretcher(h.engine, s, e);
            // Semitones and cents are combined into one fractional semitone value; for example,
            // -11 and -95 give -11.95.
            h.engine.setPitch(s, static_cast<float>(c.semitones + c.cents / 100.0));
            h.engine.play(s, false);
            const Samples out = h.pullToEnd(s);
            const double frames = kSourceSeconds * kSampleRate;
            // Pitch alone must keep the source length, within the same 0.5 % as the tempo test.
            EXPECT_NEAR(static_cast<double>(out.size() / 2), frames, frames * 0.005)
                << c.semitones << "/" << c.cents;
            // For example, 3 semitones gives 440 * 2^(3/12) ≈ 523.25 Hz, and the 0.2 % tolerance
            // allows about 1.05 Hz.
            const double expected = 440.0 * std::pow(2.0, (c.semitones + c.cents / 100.0) / 12.0);
            const auto left = channel(out, 0);
            const auto mid = slice(left, left.size() / 2 - 22050, 44100);
            EXPECT_NEAR(peakFrequencyNear(mid, expected), expected, expected * 0.002)
                << c.semitones << "/" << c.cents;
        }
}

// Compares every sample for exact equality, so with neutral settings the output must be the source
// itself, not an approximation of it.
TEST(EngineTempo, NeutralSettingsGiveTheInputUnchanged) {
    for (StretchEngine e : kStretchers) {
        SCOPED_TRACE(stretcherName(e));
        EngineHarness h;
        const Samples source = noise(2.0, 7);
        const StreamHandle s = h.load(source);
        useStretcher(h.engine, s, e);
        // Settings that were changed and put back count as neutral too.
        h.engine.setTempo(s, 20.0f);
        h.engine.setPitch(s, 2.0f);
        h.engine.setTempo(s, 0.0f);
        h.engine.setPitch(s, 0.0f);
        h.engine.play(s, false);
        const Samples out = h.pullToEnd(s, 999);
        // Equal sizes mean the neutral path neither pads nor trims any frames.
        ASSERT_EQ(out.size(), source.size());
        for (std::size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(out[i], source[i]) << "sample " << i;
    }
}

// The steps act in order on one playing stream, and each starts from the state the step before it
// left. For example, "tempo off" undoes the -30 set by "tempo on", so reordering the steps changes
// what each one tests.
TEST(EngineTempo, ChangesWhilePlayingDoNotClick) {
    // A low tone whose second difference is tiny; a hard switch between the neutral and the
    // stretched path, or an unsmoothed volume step, would show as a spike far above it.
    const double hz = 220.0;
    struct Step {
        const char* name;
        void (*apply)(AudioEngine&, StreamHandle);
    };
    const Step steps[] = {
        {"tempo on", [](AudioEngine& e, StreamHandle s) { e.setTempo(s, -30.0f); }},
        {"tempo off", [](AudioEngine& e, StreamHandle s) { e.setTempo(s, 0.0f); }},
        {"pitch on", [](AudioEngine& e, StreamHandle s) { e.setPitch(s, 3.0f); }},
        {"to Finer",
         [](AudioEngine& e, StreamHandle s) { useStretcher(e, s, StretchEngine::Finer); }},
        {"tempo while Finer", [](AudioEngine& e, StreamHandle s) { e.setTempo(s, -50.0f); }},
        {"to Standard",
         [](AudioEngine& e, StreamHandle s) { useStretcher(e, s, StretchEngine::Standard); }},
        {"tempo while pitched", [](AudioEngine& e, StreamHandle s) { e.setTempo(s, 40.0f); }},
        {"pitch across zero", [](AudioEngine& e, StreamHandle s) { e.setPitch(s, -2.0f); }},
        {"all off",
         [](AudioEngine& e, StreamHandle s) {
             e.setPitch(s, 0.0f);
             e.setTempo(s, 0.0f);
         }},
        {"volume", [](AudioEngine& e, StreamHandle s) { e.setVolume(s, 0.2f); }},
        {"pan", [](AudioEngine& e, StreamHandle s) { e.setPan(s, -1.0f); }},
        {"Finer on",
         [](AudioEngine& e, StreamHandle s) {
             e.setTempo(s, -30.0f);
             useStretcher(e, s, StretchEngine::Finer);
         }},
        {"Finer off", [](AudioEngine& e, StreamHandle s) { e.setTempo(s, 0.0f); }},
    };
    EngineHarness h;
    const StreamHandle s = h.load(sine(30.0, hz, 0.5));
    h.engine.play(s, false);
    // Half a second is played before the first change, so every measured window follows playback
    // that is already running.
    h.pull(22050);
    for (const Step& step : steps) {
        step.apply(h.engine, s);
        // The window right after each change is the one measured, which is where a hard path
        // switch or an unsmoothed step would show.
        const Samples out = h.pull(22050, 256);
        // Pitched up by 3 semitones the tone itself is 1.41 times as rough.
        EXPECT_LT(roughness(channel(out, 0), hz), 3.0) << step.name;
    }
}

// Checks that each stretcher keeps the channels separate under neutral, tempo, pitch, and tempo
// plus pitch with an equalizer.
TEST(EngineTempo, StereoChannelsNeverSwapOrMix) {
    struct Case {
        const char* name;
        float tempo;
        float pitch;
        bool eq;
    };
    for (StretchEngine e : kStretchers)
        for (const Case c : {Case{"neutral", 0, 0, false}, Case{"tempo", -30, 0, false},
                             Case{"pitch", 0, 5, false}, Case{"both with eq", 25, -3, true}}) {
            SCOPED_TRACE(stretcherName(e));
            // Opposite signs: any mix of the two cancels, a swap inverts.
            {
                EngineHarness h;
                const StreamHandle s = h.load(sine(1.5, 300.0, 0.5, -1.0f));
                useStretcher(h.engine, s, e);
                h.engine.setTempo(s, c.tempo);
                h.engine.setPitch(s, c.pitch);
                if (c.eq) {
                    PeakEqBand band;
                    band.lBand = 3;
                    band.fCenter = 250.0f;
                    band.fGain = 6.0f;
                    // Applies the band through the handle that addEqualizer returns, with a 6 dB
                    // boost at 250 Hz, close to the 300 Hz tone.
                    h.engine.setEqBand(h.engine.addEqualizer(s), band);
                }
                h.engine.play(s, false);
                const Samples out = h.pullToEnd(s);
                ASSERT_GT(out.size(), 44100u) << c.name;
                double worst = 0.0;
                for (std::size_t i = 0; i < out.size(); i += 2)
                    worst = std::max(worst, static_cast<double>(std::fabs(out[i] + out[i + 1])));
                // The Finer stretcher works on mid and side, which leak into each other at about
                // -45 dB; a swap or a mix would be near full level.
                EXPECT_LT(worst, e == StretchEngine::Finer ? 0.02 : 1e-5) << c.name;
                // A 0.5-amplitude sine has an RMS of about 0.354, so this confirms the left
                // channel kept its level and was not cancelled.
                EXPECT_GT(rms(channel(out, 0)), 0.3) << c.name;
            }
            // Left only: the right channel stays silent.
            {
                EngineHarness h;
                const StreamHandle s = h.load(sine(1.5, 300.0, 0.5, 0.0f));
                useStretcher(h.engine, s, e);
                h.engine.setTempo(s, c.tempo);
                h.engine.setPitch(s, c.pitch);
                // In this block the equalizer is added without setting a band, so only the chain
                // it inserts is exercised.
                if (c.eq)
                    h.engine.addEqualizer(s);
                h.engine.play(s, false);
                const Samples out = h.pullToEnd(s);
                // Requires an RMS of exactly zero: not even a rounding-level trace of the left may
                // reach the right channel.
                EXPECT_EQ(rms(channel(out, 1)), 0.0) << c.name;
                EXPECT_GT(rms(channel(out, 0)), 0.3) << c.name;
            }
        }
}

} // namespace
} // namespace brivano::test
