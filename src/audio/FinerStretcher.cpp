#include "audio/FinerStretcher.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>

namespace brivano::audio {

namespace {

using RubberBand::RubberBandStretcher;

// Frames handed to the stretcher per call; it is told so up front and sizes its buffers once.
constexpr unsigned kChunk = 1024;
// flush() feeds silence in chunks until all owed output is out; this bounds it should the
// stretcher ever hold back more than expected (64 chunks are 1.5 s, far beyond its delay).
constexpr int kMaxFlushChunks = 64;

} // namespace

FinerStretcher::FinerStretcher()
    : m_rubber(std::make_unique<RubberBandStretcher>(
          kSampleRate, kChannels,
          // Threading never: the stream's worker is the thread; the render tool runs several
          // streams side by side instead.
          RubberBandStretcher::OptionProcessRealTime | RubberBandStretcher::OptionEngineFiner |
              RubberBandStretcher::OptionThreadingNever)),
      m_left(kChunk), m_right(kChunk) {
    m_rubber->setMaxProcessSize(kChunk);
}

FinerStretcher::~FinerStretcher() = default;

void FinerStretcher::setRates(double tempo, double semitones) {
    m_timeRatio = 1.0 / tempo;
    m_rubber->setTimeRatio(m_timeRatio);
    m_rubber->setPitchScale(std::pow(2.0, semitones / 12.0));
}

void FinerStretcher::startIfFresh() {
    if (!m_fresh)
        return;
    m_fresh = false;
    std::fill(m_left.begin(), m_left.end(), 0.0f);
    std::fill(m_right.begin(), m_right.end(), 0.0f);
    const float* in[2] = {m_left.data(), m_right.data()};
    for (std::size_t pad = m_rubber->getPreferredStartPad(); pad > 0;) {
        const auto n = std::min<std::size_t>(pad, kChunk);
        m_rubber->process(in, n, false);
        pad -= n;
    }
    m_toDrop = m_rubber->getStartDelay();
}

void FinerStretcher::process(const float* interleaved, unsigned frames) {
    const float* in[2] = {m_left.data(), m_right.data()};
    for (unsigned done = 0; done < frames;) {
        const unsigned n = std::min(kChunk, frames - done);
        if (interleaved) {
            for (unsigned i = 0; i < n; ++i) {
                m_left[i] = interleaved[2 * (done + i)];
                m_right[i] = interleaved[2 * (done + i) + 1];
            }
        } else {
            std::fill_n(m_left.begin(), n, 0.0f);
            std::fill_n(m_right.begin(), n, 0.0f);
        }
        m_rubber->process(in, n, false);
        done += n;
    }
    dropDelay();
}

void FinerStretcher::dropDelay() {
    float* out[2] = {m_left.data(), m_right.data()};
    while (m_toDrop > 0) {
        const int ready = m_rubber->available();
        if (ready <= 0)
            return;
        const auto n =
            std::min({m_toDrop, static_cast<std::size_t>(ready), static_cast<std::size_t>(kChunk)});
        m_rubber->retrieve(out, n);
        m_toDrop -= n;
    }
}

void FinerStretcher::put(const float* interleaved, unsigned frames) {
    startIfFresh();
    process(interleaved, frames);
    m_owed += frames * m_timeRatio;
}

unsigned FinerStretcher::available() const {
    if (m_toDrop > 0)
        return 0;
    return static_cast<unsigned>(std::max(0, m_rubber->available()));
}

unsigned FinerStretcher::receive(float* interleaved, unsigned maxFrames) {
    float* out[2] = {m_left.data(), m_right.data()};
    unsigned got = 0;
    while (got < maxFrames) {
        const unsigned ready = available();
        const unsigned n = std::min({maxFrames - got, ready, kChunk});
        if (n == 0)
            break;
        const auto r = static_cast<unsigned>(m_rubber->retrieve(out, n));
        for (unsigned i = 0; i < r; ++i) {
            interleaved[2 * (got + i)] = m_left[i];
            interleaved[2 * (got + i) + 1] = m_right[i];
        }
        got += r;
        if (r < n)
            break;
    }
    m_given += got;
    return got;
}

void FinerStretcher::flush() {
    // In real-time mode the stretcher keeps back the last frames until more input comes: silence
    // pushes them out, as much as it takes to get all the output owed.
    if (m_fresh)
        return;
    for (int i = 0; i < kMaxFlushChunks && m_given + available() < m_owed; ++i)
        process(nullptr, kChunk);
}

void FinerStretcher::clear() {
    m_rubber->reset();
    m_fresh = true;
    m_toDrop = 0;
    m_owed = m_given = 0.0;
}

} // namespace brivano::audio
