#include "audio/StandardStretcher.h"

#include <soundtouch/SoundTouch.h>

#include <algorithm>
#include <cmath>

namespace brivano::audio {

StandardStretcher::StandardStretcher() : m_touch(std::make_unique<soundtouch::SoundTouch>()) {
    m_touch->setSampleRate(kSampleRate);
    m_touch->setChannels(kChannels);
    setOptions(TempoOptions{});
}

StandardStretcher::~StandardStretcher() = default;

void StandardStretcher::setOptions(const TempoOptions& o) {
    // 0 (or less) leaves a setting at the stretcher's own default: automatic sequence and seek
    // window, 8 ms overlap.
    m_touch->setSetting(SETTING_SEQUENCE_MS, std::max(0, o.sequenceMs));
    m_touch->setSetting(SETTING_SEEKWINDOW_MS, std::max(0, o.seekWindowMs));
    m_touch->setSetting(SETTING_OVERLAP_MS, o.overlapMs > 0 ? o.overlapMs : 8);
    m_touch->setSetting(SETTING_USE_AA_FILTER, 1);
    m_touch->setSetting(SETTING_USE_QUICKSEEK, o.quickSeek ? 1 : 0);
    m_touch->setSetting(SETTING_AA_FILTER_LENGTH, o.antiAliasLength);
}

void StandardStretcher::setRates(double tempo, double semitones) {
    m_touch->setTempo(tempo);
    m_touch->setPitchSemiTones(semitones);

    // Each output sequence of the stretcher plays its piece of input at the original speed, so
    // what is heard runs ahead of the nominal source position (input = output x tempo) when
    // slowed down and behind it when sped up, by about half a sequence times (1 - tempo), in
    // the stretching stage's own frames. The factors are measured on sweeps (the heard frequency
    // tells the source time) over tempo -75..+75 and pitch -11..+11, leaving under 2 ms.
    const double pitch = std::pow(2.0, semitones / 12.0);
    const double x = 1.0 - tempo / pitch; // 1 - the stretching stage's tempo
    double sequence = m_touch->getSetting(SETTING_NOMINAL_OUTPUT_SEQUENCE);
    if (pitch > 1.0)
        sequence *= pitch; // reported after the pitch stage, which shortens it
    const double bias = sequence * (0.64 * x + 0.1 * x * x);
    // Pitched down, the pitch stage runs first and stretches the input by 1 / pitch.
    m_bias = pitch < 1.0 ? bias * pitch : bias;
}

void StandardStretcher::put(const float* interleaved, unsigned frames) {
    m_touch->putSamples(interleaved, frames);
}

unsigned StandardStretcher::available() const {
    return m_touch->numSamples();
}

unsigned StandardStretcher::receive(float* interleaved, unsigned maxFrames) {
    return m_touch->receiveSamples(interleaved, maxFrames);
}

void StandardStretcher::flush() {
    m_touch->flush();
}

void StandardStretcher::clear() {
    m_touch->clear();
}

} // namespace brivano::audio
