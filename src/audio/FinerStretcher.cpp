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

FinerStretcher::FinerStretcher() : m_left(kChunk), m_right(kChunk) {
    clear();
}

FinerStretcher::~FinerStretcher() = default;

void FinerStretcher::setRates(double tempo, double semitones) {
    m_timeRatio = 1.0 / tempo;
    m_rubber->setTimeRatio(m_timeRatio);
    const double scale = std::pow(2.0, semitones / 12.0);
    m_pitchScale = scale;
    m_rubber->setPitchScale(scale);
}

unsigned FinerStretcher::leadInFrames() const {
    return static_cast<unsigned>(m_rubber->getPreferredStartPad());
}

void FinerStretcher::putLeadIn(const float* interleaved, unsigned frames) {
    startIfFresh(interleaved, frames);
}

void FinerStretcher::startIfFresh(const float* leadIn, unsigned frames) {
    if (!m_fresh)
        return;
    m_fresh = false;
    const unsigned pad = leadInFrames();
    frames = std::min(frames, pad);
    process(nullptr, pad - frames);
    process(leadIn, frames);
    m_toDrop = m_rubber->getStartDelay();
    dropDelay();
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
    // A fresh stretcher rather than reset(): a reset one was heard to click once restarted with
    // new rates. Made on the decoder worker, never on the output callback.
    m_rubber = std::make_unique<RubberBandStretcher>(
        kSampleRate, kChannels,
        // Threading never: the stream's worker is the thread; the render tool runs several
        // streams side by side instead. Channels together (as mid and side): the stereo image
        // stays put and one-sided sound stays one-sided. Pitch high quality: the finer
        // resampler when pitched, which halves what a pitch shift leaves beside the tones.
        RubberBandStretcher::OptionProcessRealTime | RubberBandStretcher::OptionEngineFiner |
            RubberBandStretcher::OptionThreadingNever |
            RubberBandStretcher::OptionChannelsTogether |
            RubberBandStretcher::OptionPitchHighQuality);
    m_rubber->setMaxProcessSize(kChunk);
    m_rubber->setTimeRatio(m_timeRatio);
    m_rubber->setPitchScale(m_pitchScale);
    m_fresh = true;
    m_toDrop = 0;
    m_owed = m_given = 0.0;
}

} // namespace brivano::audio
