// The eight-band peaking equaliser of a stream.
//
// Threads: setBand/getBand/reset on the GUI thread; process() on the audio side (the output
// callback). The GUI thread computes coefficients and hands them over through a triple buffer,
// so process() never waits.
#pragma once

#include "audio/AudioEngine.h"
#include "audio/Biquad.h"
#include "audio/SpscRing.h"

#include <array>

namespace brivano::audio {

constexpr int kEqBands = 8;

class Equalizer {
public:
    Equalizer();

    // GUI thread. Flat bands (0 dB) on all channels.
    void reset();
    // GUI thread. False when the record is out of range; nothing changes then.
    bool setBand(const PeakEqBand& band);
    // GUI thread. Reads band `band.lBand`; false when that index is out of range.
    bool getBand(PeakEqBand& band) const;
    // GUI thread. The coefficients in effect for a band (for plots and tests).
    const BiquadCoefficients& coefficients(int band) const { return m_coefficients[band]; }

    // Audio side. Filters interleaved stereo in place. A fresh filter state starts after
    // clearState(); coefficient changes keep the state so that moving a slider does not click.
    void process(float* interleaved, int frames);
    void clearState();

private:
    // Left and right side by side, so that one instruction filters both channels.
    using Pair = double __attribute__((vector_size(16)));

    // Per band, per channel: a channel the band does not act on gets pass-through coefficients.
    struct Set {
        std::array<Pair, kEqBands> b0, b1, b2, a1, a2;
        std::array<bool, kEqBands> flat{}; // passes both channels unchanged
    };

    void publish();

    // GUI side.
    std::array<PeakEqBand, kEqBands> m_bands;
    std::array<BiquadCoefficients, kEqBands> m_coefficients;
    TripleBuffer<Set> m_handover;

    // Audio side: transposed direct form II state per band.
    std::array<Pair, kEqBands> m_s1{};
    std::array<Pair, kEqBands> m_s2{};
};

} // namespace brivano::audio
