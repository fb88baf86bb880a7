#include "audio/Equalizer.h"

#include <cmath>

namespace brivano::audio {

namespace {

// lChannel: -1 for all channels, else flags with bit 0 the first (left) and bit 1 the second.
unsigned channelMask(int lChannel) {
    return lChannel == -1 ? 3u : static_cast<unsigned>(lChannel) & 3u;
}

} // namespace

Equalizer::Equalizer() {
    reset();
    // Make the flat set current on the audio side as well, before any stream runs.
    m_handover.update();
}

void Equalizer::reset() {
    for (int b = 0; b < kEqBands; ++b) {
        m_bands[b] = PeakEqBand{};
        m_bands[b].lBand = b;
        m_coefficients[b] = BiquadCoefficients{};
    }
    publish();
}

bool Equalizer::setBand(const PeakEqBand& band) {
    const double nyquist = kSampleRate / 2.0;
    if (band.lBand < 0 || band.lBand >= kEqBands)
        return false;
    if (!std::isfinite(band.fCenter) || band.fCenter <= 0.0f || band.fCenter >= nyquist)
        return false;
    if (!std::isfinite(band.fGain) || std::fabs(band.fGain) > 60.0f)
        return false;
    if (!std::isfinite(band.fBandwidth) || band.fBandwidth < 0.0f || band.fBandwidth > 10.0f)
        return false;
    if (band.fBandwidth == 0.0f && (!std::isfinite(band.fQ) || band.fQ <= 0.0f))
        return false;
    if (band.lChannel != -1 && (band.lChannel < 0 || channelMask(band.lChannel) == 0))
        return false;

    m_bands[band.lBand] = band;
    m_coefficients[band.lBand] = BiquadCoefficients::peaking(kSampleRate, band.fCenter, band.fGain,
                                                             band.fBandwidth, band.fQ);
    publish();
    return true;
}

bool Equalizer::getBand(PeakEqBand& band) const {
    if (band.lBand < 0 || band.lBand >= kEqBands)
        return false;
    band = m_bands[band.lBand];
    return true;
}

void Equalizer::publish() {
    Set& set = m_handover.back();
    for (int b = 0; b < kEqBands; ++b) {
        const unsigned mask = channelMask(m_bands[b].lChannel);
        const BiquadCoefficients& c = m_coefficients[b];
        const BiquadCoefficients through;
        const BiquadCoefficients& l = (mask & 1u) ? c : through;
        const BiquadCoefficients& r = (mask & 2u) ? c : through;
        set.b0[b] = Pair{l.b0, r.b0};
        set.b1[b] = Pair{l.b1, r.b1};
        set.b2[b] = Pair{l.b2, r.b2};
        set.a1[b] = Pair{l.a1, r.a1};
        set.a2[b] = Pair{l.a2, r.a2};
        set.flat[b] = l.isIdentity() && r.isIdentity();
    }
    m_handover.publish();
}

void Equalizer::clearState() {
    m_s1.fill(Pair{0.0, 0.0});
    m_s2.fill(Pair{0.0, 0.0});
}

void Equalizer::process(float* interleaved, int frames) {
    m_handover.update();
    const Set& set = m_handover.current();

    // A flat band whose state has died away passes the signal exactly and is left out; one that
    // was just flattened still runs until its state has decayed, so it ends without a jump.
    std::array<int, kEqBands> active{};
    int count = 0;
    for (int b = 0; b < kEqBands; ++b) {
        if (set.flat[b]) {
            const Pair level = m_s1[b] * m_s1[b] + m_s2[b] * m_s2[b];
            if (level[0] < 1e-24 && level[1] < 1e-24) {
                m_s1[b] = m_s2[b] = Pair{0.0, 0.0};
                continue;
            }
        }
        active[static_cast<std::size_t>(count++)] = b;
    }
    if (count == 0)
        return;

    // Transposed direct form II: the shortest dependency chain from input to output, which is
    // what bounds eight filters in a row.
    for (int i = 0; i < frames; ++i) {
        float* frame = interleaved + static_cast<std::ptrdiff_t>(i) * kChannels;
        Pair x{frame[0], frame[1]};
        for (int k = 0; k < count; ++k) {
            const int b = active[static_cast<std::size_t>(k)];
            const Pair y = set.b0[b] * x + m_s1[b];
            m_s1[b] = set.b1[b] * x - set.a1[b] * y + m_s2[b];
            m_s2[b] = set.b2[b] * x - set.a2[b] * y;
            x = y;
        }
        frame[0] = static_cast<float>(x[0]);
        frame[1] = static_cast<float>(x[1]);
    }
}

} // namespace brivano::audio
