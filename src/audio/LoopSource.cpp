#include "audio/LoopSource.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brivano::audio {

LoopSource::LoopSource(Decoder& decoder)
    : m_decoder(decoder), m_tail(static_cast<std::size_t>(kSeamFadeFrames) * kChannels) {}

bool LoopSource::restart(std::int64_t frame) {
    m_position = frame;
    m_timeline = frame;
    m_seamCount = 0;
    m_jumpPending = false;
    m_seamedEmpty = false;
    m_fadeFrames = m_fadeDone = 0;
    return m_decoder.seek(frame);
}

bool LoopSource::seek(std::int64_t timeline) {
    // Seams beyond the new place come again (or not, if the region has changed) as it reads on.
    while (m_seamCount > 0 && m_seams[(m_seamCount - 1) % kRemembered].timeline > timeline)
        --m_seamCount;
    const auto frame =
        static_cast<std::int64_t>(std::llround(sourceFrameAt(static_cast<double>(timeline))));
    m_position = std::max<std::int64_t>(0, frame);
    m_timeline = timeline;
    m_seamedEmpty = false;
    m_fadeFrames = m_fadeDone = 0;
    return m_decoder.seek(m_position);
}

void LoopSource::setRegion(const LoopCommand& command) {
    m_command = command;
    const LoopRegion& r = command.region;
    m_jumpPending = command.seamIfOutside && r.enabled &&
                    (m_position < r.startFrame || m_position > regionEnd());
}

std::int64_t LoopSource::regionEnd() const {
    // The length may still be an estimate: where the source really ends first, the seam is there.
    return std::min(m_command.region.endFrame, m_decoder.lengthFrames());
}

int LoopSource::seamFadeFrames() const {
    const std::int64_t passage =
        std::max<std::int64_t>(1, regionEnd() - m_command.region.startFrame);
    return static_cast<int>(std::min<std::int64_t>(kSeamFadeFrames, passage));
}

bool LoopSource::seamNow() {
    const LoopRegion& r = m_command.region;
    const int fade = seamFadeFrames();
    // What would have followed fades out; at the end of the source, or with a gap before the
    // pass, that is silence.
    const std::int64_t tail =
        m_command.gapAtSeam ? 0 : std::max<std::int64_t>(0, m_decoder.read(m_tail.data(), fade));
    std::fill(m_tail.begin() + tail * kChannels, m_tail.begin() + fade * kChannels, 0.0f);
    if (!m_decoder.seek(r.startFrame))
        return false;
    m_position = r.startFrame;
    m_fadeFrames = fade;
    m_fadeDone = 0;
    m_seams[m_seamCount % kRemembered] = Seam{m_timeline, r.startFrame, m_command.serial};
    ++m_seamCount;
    m_seamedEmpty = true;
    return true;
}

void LoopSource::blendSeam(float* out, std::int64_t frames) {
    const std::int64_t n = std::min<std::int64_t>(frames, m_fadeFrames - m_fadeDone);
    for (std::int64_t i = 0; i < n; ++i) {
        // Equal power: the passage's start and what followed its end are unrelated sounds.
        const double angle =
            std::numbers::pi / 2.0 * (static_cast<double>(m_fadeDone + i) + 0.5) / m_fadeFrames;
        const auto in = static_cast<float>(std::sin(angle));
        const auto away = static_cast<float>(std::cos(angle));
        const float* tail = &m_tail[static_cast<std::size_t>(m_fadeDone + i) * kChannels];
        for (int ch = 0; ch < kChannels; ++ch)
            out[i * kChannels + ch] = in * out[i * kChannels + ch] + away * tail[ch];
    }
    m_fadeDone += static_cast<int>(n);
    if (m_fadeDone >= m_fadeFrames)
        m_fadeFrames = m_fadeDone = 0;
}

std::int64_t LoopSource::read(float* out, std::int64_t frames) {
    const LoopRegion& r = m_command.region;
    std::int64_t done = 0;
    while (done < frames) {
        if (m_jumpPending) {
            m_jumpPending = false;
            if (!seamNow())
                return done;
        }
        std::int64_t want = frames - done;
        if (r.enabled) {
            const std::int64_t end = regionEnd();
            if (m_position >= end) {
                // A seam that brought nothing means the region holds no sound: the end, not a
                // loop of silence.
                if (!r.repeat || m_seamedEmpty || !seamNow())
                    return done;
                continue;
            }
            want = std::min(want, end - m_position);
        }
        const std::int64_t got = m_decoder.read(out + done * kChannels, want);
        if (got <= 0) {
            // The source ended before the region did (its length was an estimate).
            if (r.enabled && r.repeat && !m_seamedEmpty && seamNow())
                continue;
            return done;
        }
        if (m_command.gapAtSeam && r.enabled)
            fadeBeforeGap(out + done * kChannels, got);
        if (m_fadeFrames > 0)
            blendSeam(out + done * kChannels, got);
        m_seamedEmpty = false;
        m_position += got;
        m_timeline += got;
        done += got;
    }
    return done;
}

void LoopSource::fadeBeforeGap(float* out, std::int64_t frames) const {
    const int fade = seamFadeFrames();
    const std::int64_t fadeFrom = regionEnd() - fade;
    for (std::int64_t i = std::max<std::int64_t>(0, fadeFrom - m_position); i < frames; ++i) {
        const double angle =
            std::numbers::pi / 2.0 * (static_cast<double>(m_position + i - fadeFrom) + 0.5) / fade;
        const auto gain = static_cast<float>(std::cos(std::min(angle, std::numbers::pi / 2.0)));
        for (int ch = 0; ch < kChannels; ++ch)
            out[i * kChannels + ch] *= gain;
    }
}

double LoopSource::sourceFrameAt(double timeline) const {
    const std::uint64_t oldest = m_seamCount > kRemembered ? m_seamCount - kRemembered : 0;
    for (std::uint64_t k = m_seamCount; k > oldest; --k) {
        const Seam& s = m_seams[(k - 1) % kRemembered];
        if (static_cast<double>(s.timeline) <= timeline + 1e-6)
            return static_cast<double>(s.source) + (timeline - static_cast<double>(s.timeline));
    }
    if (oldest > 0) {
        // Earlier than anything remembered (only with passages far shorter than the stretcher's
        // reach): the oldest pass is the best guess.
        const Seam& s = m_seams[oldest % kRemembered];
        return std::max(0.0,
                        static_cast<double>(s.source) + timeline - static_cast<double>(s.timeline));
    }
    return timeline;
}

bool LoopSource::seam(std::uint64_t index, Seam& seam) const {
    if (index >= m_seamCount || index + kRemembered < m_seamCount)
        return false;
    seam = m_seams[index % kRemembered];
    return true;
}

} // namespace brivano::audio
