/*
 * Serves timeline frames from a ring of the most recently decoded stereo frames when it can, and
 * from the loop's decoder otherwise. The ring slot of a frame is its index modulo the capacity,
 * and m_decoderAt marks the end of the remembered stretch, which is m_decoded frames long. seek()
 * and restart() either just move m_position inside that stretch or reset it; read() replays from
 * the ring first, then decodes and stores the new frames.
 */
#include "audio/SourceReader.h"

#include <algorithm>
#include <cstring>

namespace brivano::audio {

SourceReader::SourceReader(Decoder& decoder, std::int64_t historyFrames)
    : m_loop(decoder), m_history(static_cast<std::size_t>(historyFrames) * 2),
      m_capacity(historyFrames) {}

bool SourceReader::seek(std::int64_t frame) {
    // With m_decoderAt 1000 and m_decoded 300, frames 700 to 1000 are remembered; 1000 simply
    // continues decoding.
    if (frame <= m_decoderAt && frame >= m_decoderAt - m_decoded) {
        m_position = frame;
        return true;
    }
    m_decoded = 0;
    m_decoderAt = frame;
    m_position = frame;
    return m_loop.seek(frame);
}

bool SourceReader::restart(std::int64_t frame) {
    // Remembered frames past an enabled region's end (read before it was set) would play on
    // beyond it.
    if (m_loop.unrolled() && !m_loop.beyondRegion(m_decoderAt))
        return seek(frame);
    m_decoded = 0;
    m_decoderAt = frame;
    m_position = frame;
    return m_loop.restart(frame);
}

std::int64_t SourceReader::read(float* out, std::int64_t frames) {
    std::int64_t done = 0;
    // First what is remembered beyond the position.
    while (done < frames && m_position < m_decoderAt) {
        const std::int64_t at = m_position % m_capacity;
        // A copy stops at the ring's wrap, so the loop takes at most two pieces.
        const std::int64_t n = std::min({frames - done, m_decoderAt - m_position, m_capacity - at});
        std::memcpy(out + done * 2, m_history.data() + at * 2,
                    static_cast<std::size_t>(n) * 2 * sizeof(float));
        m_position += n;
        done += n;
    }
    if (done == frames)
        return done;
    const std::int64_t got = m_loop.read(out + done * 2, frames - done);
    if (got <= 0)
        return done;
    // Remember what was just decoded (its last m_capacity frames at most).
    const std::int64_t keep = std::min(got, m_capacity);
    const float* from = out + (done + got - keep) * 2;
    for (std::int64_t k = 0; k < keep;) {
        const std::int64_t frame = m_decoderAt + got - keep + k;
        const std::int64_t at = frame % m_capacity;
        const std::int64_t n = std::min(keep - k, m_capacity - at);
        std::memcpy(m_history.data() + at * 2, from + k * 2,
                    static_cast<std::size_t>(n) * 2 * sizeof(float));
        k += n;
    }
    m_decoderAt += got;
    m_decoded = std::min(m_decoded + got, m_capacity);
    // Replay is over: the position now equals the decoder's.
    m_position = m_decoderAt;
    return done + got;
}

} // namespace brivano::audio
