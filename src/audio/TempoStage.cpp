#include "audio/TempoStage.h"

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
// Source frames remembered for hand-overs: more than either stretcher reads ahead of what is heard
// (the Standard one's input buffer of a sequence and a seek window, the Finer one's analysis
// window and delay, plus a fade) at any tempo down to -95 %.
constexpr std::int64_t kHistoryFrames = 65536;

} // namespace

TempoStage::TempoStage(Decoder& decoder)
    : m_source(decoder, kHistoryFrames), m_fade(static_cast<std::size_t>(kFadeFrames) * kChannels),
      m_input(static_cast<std::size_t>(kInputChunk) * kChannels) {
    m_stretcher = &stretcherFor(m_settings.options.engine);
    applyOptions();
}

Stretcher& TempoStage::stretcherFor(StretchEngine engine) {
    const StretchEngine made = finerStretchAvailable() ? engine : StretchEngine::Standard;
    auto& slot = m_stretchers[made == StretchEngine::Finer ? 1 : 0];
    if (!slot)
        slot = makeStretcher(made);
    return *slot;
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
    m_stretcher->setOptions(m_settings.options);
    m_optionsDirty = false;
}

void TempoStage::configureStretcher() {
    if (m_optionsDirty)
        applyOptions();
    m_stretcher->setRates(m_settings.ratio(), m_settings.pitchSemitones);
    m_applied = m_settings;
    m_bias = m_stretcher->heardBias();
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
    useEngine();
    m_stretcher->clear();
    m_oldFrames = 0;
    configureStretcher();
    const std::int64_t start = m_bypass ? frame : stretchStartFor(frame);
    const bool ok = m_bypass ? m_source.restart(start) : leadInTo(start, true);
    m_directPos = start;
    m_stretchPos = static_cast<double>(start);
    return ok;
}

void TempoStage::enterStretch() {
    // The stretcher restarts at the direct path's position; its output lines up with its input
    // from the first frame. The direct path's next frames are kept to fade out under it.
    useEngine();
    m_stretcher->clear();
    m_oldFrames = 0;
    configureStretcher();
    m_stretchPos = static_cast<double>(m_directPos);
    m_sourceEnded = false;
    leadInTo(m_directPos);

    const auto got = m_source.read(m_fade.data(), kFadeFrames);
    m_fadeFrames = static_cast<int>(std::max<std::int64_t>(got, 0));
    m_fadeDone = 0;
    if (m_fadeFrames > 0)
        m_stretcher->put(m_fade.data(), static_cast<unsigned>(m_fadeFrames));
    m_directPos += m_fadeFrames;
    m_bypass = false;
}

std::int64_t TempoStage::fadeOutStretcher() {
    // The stretcher's next output frames are kept to fade out under whatever takes over at the
    // source frame heard in them.
    fillStretcher(kFadeFrames);
    const std::int64_t resume = std::max<std::int64_t>(0, std::llround(m_stretchPos + m_bias));
    m_fadeFrames =
        static_cast<int>(m_stretcher->receive(m_fade.data(), stretchedLimit(kFadeFrames)));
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

void TempoStage::useEngine() {
    Stretcher& wanted = stretcherFor(m_settings.options.engine);
    if (&wanted == m_stretcher)
        return;
    m_stretcher = &wanted;
    m_optionsDirty = true;
}

void TempoStage::restartStretch() {
    // Crossing unison reorders the Standard stretcher's stages internally, which clicks; a fresh
    // start with a crossfade does not. A change of stretcher starts the new one the same way.
    const std::int64_t heard = fadeOutStretcher();
    useEngine();
    m_stretcher->clear();
    configureStretcher();
    const std::int64_t start = stretchStartFor(heard);
    leadInTo(start);
    m_directPos = start;
    m_stretchPos = static_cast<double>(start);
}

bool TempoStage::leadInTo(std::int64_t start, bool newTimeline) {
    const auto go = [this, newTimeline](std::int64_t frame) {
        return newTimeline ? m_source.restart(frame) : m_source.seek(frame);
    };
    const std::int64_t from = std::max<std::int64_t>(0, start - m_stretcher->leadInFrames());
    if (from == start)
        return (!newTimeline && m_source.position() == start) || go(start);
    // Just behind the present position this comes from the reader's memory.
    const bool ok = go(from);
    m_leadIn.resize(static_cast<std::size_t>(start - from) * kChannels);
    const auto got = ok ? m_source.read(m_leadIn.data(), start - from) : 0;
    m_stretcher->putLeadIn(m_leadIn.data(), static_cast<unsigned>(std::max<std::int64_t>(got, 0)));
    return ok && (got == start - from || m_source.seek(start));
}

void TempoStage::fillStretcher(unsigned frames) {
    while (m_stretcher->available() < frames && !m_sourceEnded) {
        const auto got = m_source.read(m_input.data(), kInputChunk);
        if (got <= 0) {
            // Pushes the stretcher's last frames out; the padding it adds is cut off by length.
            m_stretcher->flush();
            m_sourceEnded = true;
            break;
        }
        m_stretcher->put(m_input.data(), static_cast<unsigned>(got));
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
        } else if (m_bypass) {
            useEngine(); // nothing of the stretcher is heard: a plain change
        } else if ((m_settings.pitchSemitones > 0.0) != (m_applied.pitchSemitones > 0.0) ||
                   &stretcherFor(m_settings.options.engine) != m_stretcher ||
                   (m_stretcher->restartsOnRateChange() &&
                    (m_settings.tempoPercent != m_applied.tempoPercent ||
                     m_settings.pitchSemitones != m_applied.pitchSemitones))) {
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
        m_oldFrames = m_stretcher->available();
        m_oldRatio = m_applied.ratio();
        m_oldBias = m_bias;
        configureStretcher();
    }
    if (m_oldFrames > 0) {
        const int got = static_cast<int>(m_stretcher->receive(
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
    const int got = static_cast<int>(m_stretcher->receive(out, limit));
    span.position = m_stretchPos + m_bias;
    span.ratio = ratio;
    m_stretchPos += got * ratio;
    return got;
}

} // namespace brivano::audio
