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
        set.coefficients[b] = m_coefficients[b];
        set.channelMask[b] = channelMask(m_bands[b].lChannel);
    }
    m_handover.publish();
}

void Equalizer::clearState() {
    for (auto& band : m_state)
        band.fill(BiquadState{});
}

void Equalizer::process(float* interleaved, int frames) {
    m_handover.update();
    const Set& set = m_handover.current();
    for (int b = 0; b < kEqBands; ++b) {
        const BiquadCoefficients& c = set.coefficients[b];
        for (int ch = 0; ch < kChannels; ++ch) {
            if (!(set.channelMask[b] & (1u << ch)))
                continue;
            BiquadState& s = m_state[b][ch];
            float* p = interleaved + ch;
            if (c.isIdentity()) {
                // A flat band passes the signal unchanged; only its history follows the signal,
                // so that raising the band later starts without a jump.
                if (frames >= 2) {
                    s.x1 = s.y1 = p[(frames - 1) * kChannels];
                    s.x2 = s.y2 = p[(frames - 2) * kChannels];
                }
                continue;
            }
            for (int i = 0; i < frames; ++i, p += kChannels)
                *p = static_cast<float>(s.process(c, *p));
        }
    }
}

} // namespace brivano::audio
