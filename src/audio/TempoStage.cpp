#include "audio/TempoStage.h"

#include <soundtouch/SoundTouch.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brivano::audio {

namespace {

// 512 frames (11.6 ms) is long enough that a hand-over between the direct and stretched paths
// has no audible edge, and short enough that the two paths' small timing difference (they run
// at different speeds during the fade) does not smear a note.
constexpr int kFadeFrames = 512;
// Source frames given to the stretcher at a time; small enough that a change of tempo reaches
// the output quickly, large enough to keep per-call overhead low.
constexpr int kInputChunk = 1024;
// Source frames remembered for hand-overs: more than the stretcher reads ahead of what is heard
// (its input buffer of a sequence and a seek window, plus a fade) at any tempo down to -95 %.
constexpr std::int64_t kHistoryFrames = 32768;

} // namespace

TempoStage::TempoStage(Decoder& decoder)
    : m_source(decoder, kHistoryFrames), m_stretcher(std::make_unique<soundtouch::SoundTouch>()),
      m_fade(static_cast<std::size_t>(kFadeFrames) * kChannels),
      m_input(static_cast<std::size_t>(kInputChunk) * kChannels) {
    m_stretcher->setSampleRate(kSampleRate);
    m_stretcher->setChannels(kChannels);
    applyOptions();
}

TempoStage::~TempoStage() = default;

void TempoStage::setSettings(const TempoSettings& settings) {
    const TempoOptions& a = settings.options;
    const TempoOptions& b = m_settings.options;
    if (a.sequenceMs != b.sequenceMs || a.seekWindowMs != b.seekWindowMs ||
        a.overlapMs != b.overlapMs || a.antiAliasLength != b.antiAliasLength ||
        a.quickSeek != b.quickSeek)
        m_optionsDirty = true;
    m_settings = settings;
}

void TempoStage::applyOptions() {
    const TempoOptions& o = m_settings.options;
    // 0 (or less) leaves a setting at the stretcher's own default: automatic sequence and seek
    // window, 8 ms overlap.
    m_stretcher->setSetting(SETTING_SEQUENCE_MS, std::max(0, o.sequenceMs));
    m_stretcher->setSetting(SETTING_SEEKWINDOW_MS, std::max(0, o.seekWindowMs));
    m_stretcher->setSetting(SETTING_OVERLAP_MS, o.overlapMs > 0 ? o.overlapMs : 8);
    m_stretcher->setSetting(SETTING_USE_AA_FILTER, 1);
    m_stretcher->setSetting(SETTING_USE_QUICKSEEK, o.quickSeek ? 1 : 0);
    m_stretcher->setSetting(SETTING_AA_FILTER_LENGTH, o.antiAliasLength);
    m_optionsDirty = false;
}

void TempoStage::configureStretcher() {
    if (m_optionsDirty)
        applyOptions();
    m_stretcher->setTempo(m_settings.ratio());
    m_stretcher->setPitchSemiTones(m_settings.pitchSemitones);
    m_applied = m_settings;

    // Each output sequence of the stretcher plays its piece of input at the original speed, so
    // what is heard runs ahead of the nominal source position (input = output x tempo) when
    // slowed down and behind it when sped up, by about half a sequence times (1 - tempo), in
    // the stretching stage's own frames. The factors are measured on sweeps (the heard frequency
    // tells the source time) over tempo -75..+75 and pitch -11..+11, leaving under 2 ms.
    const double pitch = std::pow(2.0, m_applied.pitchSemitones / 12.0);
    const double x = 1.0 - m_applied.ratio() / pitch; // 1 - the stretching stage's tempo
    double sequence = m_stretcher->getSetting(SETTING_NOMINAL_OUTPUT_SEQUENCE);
    if (pitch > 1.0)
        sequence *= pitch; // reported after the pitch stage, which shortens it
    const double bias = sequence * (0.64 * x + 0.1 * x * x);
    // Pitched down, the pitch stage runs first and stretches the input by 1 / pitch.
    m_bias = pitch < 1.0 ? bias * pitch : bias;
}

std::int64_t TempoStage::stretchStartFor(std::int64_t heard) const {
    // Slowed down, the stretcher starts early so that its first output is heard as `heard`.
    // Sped up it starts right there: starting later would skip the frames in between.
    if (m_bias <= 0.0)
        return heard;
    return std::max<std::int64_t>(0, std::llround(static_cast<double>(heard) - m_bias));
}

bool TempoStage::seek(std::int64_t frame) {
    frame = std::max<std::int64_t>(frame, 0);
    m_atEnd = false;
    m_sourceEnded = false;
    m_fadeFrames = m_fadeDone = 0;
    m_bypass = m_settings.isNeutral();
    m_stretcher->clear();
    m_oldFrames = 0;
    configureStretcher();
    const std::int64_t start = m_bypass ? frame : stretchStartFor(frame);
    const bool ok = m_source.restart(start);
    m_directPos = start;
    m_stretchPos = static_cast<double>(start);
    return ok;
}

void TempoStage::enterStretch() {
    // The stretcher restarts at the direct path's position; its output lines up with its input
    // from the first frame. The direct path's next frames are kept to fade out under it.
    m_stretcher->clear();
    m_oldFrames = 0;
    configureStretcher();
    m_stretchPos = static_cast<double>(m_directPos);
    m_sourceEnded = false;

    const auto got = m_source.read(m_fade.data(), kFadeFrames);
    m_fadeFrames = static_cast<int>(std::max<std::int64_t>(got, 0));
    m_fadeDone = 0;
    if (m_fadeFrames > 0)
        m_stretcher->putSamples(m_fade.data(), static_cast<unsigned>(m_fadeFrames));
    m_directPos += m_fadeFrames;
    m_bypass = false;
}

std::int64_t TempoStage::fadeOutStretcher() {
    // The stretcher's next output frames are kept to fade out under whatever takes over at the
    // source frame heard in them.
    fillStretcher(kFadeFrames);
    const std::int64_t resume = std::max<std::int64_t>(0, std::llround(m_stretchPos + m_bias));
    m_fadeFrames =
        static_cast<int>(m_stretcher->receiveSamples(m_fade.data(), stretchedLimit(kFadeFrames)));
    m_fadeDone = 0;
    m_stretcher->clear();
    m_oldFrames = 0;
    // The stretcher has read ahead of the frame heard: the decoder goes back there.
    m_source.seek(resume);
    m_directPos = resume;
    m_sourceEnded = false;
    return resume;
}

void TempoStage::leaveStretch() {
    fadeOutStretcher();
    m_bypass = true;
}

void TempoStage::restartStretch() {
    // Crossing unison reorders the stretcher's stages internally, which clicks; a fresh start
    // with a crossfade does not.
    const std::int64_t heard = fadeOutStretcher();
    configureStretcher();
    const std::int64_t start = stretchStartFor(heard);
    if (start != heard) {
        m_source.seek(start);
        m_directPos = start;
    }
    m_stretchPos = static_cast<double>(start);
}

void TempoStage::fillStretcher(unsigned frames) {
    while (m_stretcher->numSamples() < frames && !m_sourceEnded) {
        const auto got = m_source.read(m_input.data(), kInputChunk);
        if (got <= 0) {
            // Pushes the stretcher's last frames out; the padding it adds is cut off by length.
            m_stretcher->flush();
            m_sourceEnded = true;
            break;
        }
        m_stretcher->putSamples(m_input.data(), static_cast<unsigned>(got));
        m_directPos += got;
    }
}

unsigned TempoStage::stretchedLimit(unsigned frames) const {
    if (!m_sourceEnded)
        return frames;
    const double left = (static_cast<double>(m_directPos) - m_stretchPos) / m_applied.ratio();
    return static_cast<unsigned>(
        std::clamp<double>(std::ceil(left - 1e-9), 0.0, static_cast<double>(frames)));
}

void TempoStage::blendFade(float* out, int frames) {
    const int n = std::min(frames, m_fadeFrames - m_fadeDone);
    for (int i = 0; i < n; ++i) {
        // Raised-cosine weights that sum to one, for two nearly identical signals.
        const double t = static_cast<double>(m_fadeDone + i + 1) / (kFadeFrames + 1);
        const float in = static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * t));
        const float* old = &m_fade[static_cast<std::size_t>(m_fadeDone + i) * kChannels];
        for (int ch = 0; ch < kChannels; ++ch)
            out[i * kChannels + ch] = in * out[i * kChannels + ch] + (1.0f - in) * old[ch];
    }
    m_fadeDone += n;
    if (m_fadeDone >= m_fadeFrames)
        m_fadeFrames = m_fadeDone = 0;
}

int TempoStage::produce(float* out, int maxFrames, SourceSpan& span) {
    if (m_atEnd || maxFrames <= 0)
        return 0;
    const bool neutral = m_settings.isNeutral();
    if (m_fadeFrames == 0) {
        if (neutral != m_bypass) {
            if (neutral)
                leaveStretch();
            else
                enterStretch();
        } else if (!m_bypass &&
                   (m_settings.pitchSemitones > 0.0) != (m_applied.pitchSemitones > 0.0)) {
            restartStretch();
        }
    }
    const int n =
        m_bypass ? produceDirect(out, maxFrames, span) : produceStretched(out, maxFrames, span);
    if (n > 0 && m_fadeFrames > 0)
        blendFade(out, n);
    if (n == 0)
        m_atEnd = true;
    return n;
}

int TempoStage::produceDirect(float* out, int maxFrames, SourceSpan& span) {
    const auto got = m_source.read(out, maxFrames);
    span.position = static_cast<double>(m_directPos);
    span.ratio = 1.0;
    if (got <= 0)
        return 0;
    m_directPos += got;
    return static_cast<int>(got);
}

int TempoStage::produceStretched(float* out, int maxFrames, SourceSpan& span) {
    if (m_optionsDirty || m_settings.tempoPercent != m_applied.tempoPercent ||
        m_settings.pitchSemitones != m_applied.pitchSemitones) {
        // What the stretcher has made already was made at the old speed.
        m_oldFrames = m_stretcher->numSamples();
        m_oldRatio = m_applied.ratio();
        m_oldBias = m_bias;
        configureStretcher();
    }
    if (m_oldFrames > 0) {
        const int got = static_cast<int>(m_stretcher->receiveSamples(
            out, std::min(m_oldFrames, stretchedLimit(static_cast<unsigned>(maxFrames)))));
        span.position = m_stretchPos + m_oldBias;
        span.ratio = m_oldRatio;
        m_stretchPos += got * m_oldRatio;
        m_oldFrames -= static_cast<unsigned>(got);
        if (got > 0)
            return got;
        m_oldFrames = 0;
    }

    const double ratio = m_applied.ratio();
    fillStretcher(static_cast<unsigned>(maxFrames));
    const unsigned limit = stretchedLimit(static_cast<unsigned>(maxFrames));
    if (limit == 0)
        return 0;
    const int got = static_cast<int>(m_stretcher->receiveSamples(out, limit));
    span.position = m_stretchPos + m_bias;
    span.ratio = ratio;
    m_stretchPos += got * ratio;
    return got;
}

} // namespace brivano::audio
