#include "waveform/PeakJob.h"

#include <chrono>
#include <sys/resource.h>
#include <unistd.h>

namespace brivano::waveform {

namespace {

// Below normal priority, like the decoder's own length measurement: the playing stream's decoder
// worker and the window always come first.
constexpr int kBackgroundNice = 10;
// 16384 frames (0.37 s of audio) per read: a cancel is seen within about a millisecond of
// decoding, and the lock is taken a few hundred times a minute of audio.
constexpr std::int64_t kBlockFrames = 16384;
// The strip is told of new buckets at most this often (plus the first block and the end).
constexpr auto kProgressInterval = std::chrono::milliseconds(40);

} // namespace

PeakJob::PeakJob(Setup setup)
    : m_setup(std::move(setup)), m_thread([this](std::stop_token stop) { run(stop); }) {}

PeakJob::~PeakJob() {
    m_thread.request_stop();
}

PeakJob::State PeakJob::takeNew(std::vector<PeakPair>& out) const {
    std::lock_guard lock(m_mutex);
    if (out.size() < m_peaks.size())
        out.insert(out.end(), m_peaks.begin() + static_cast<std::ptrdiff_t>(out.size()),
                   m_peaks.end());
    return m_state;
}

void PeakJob::publish(std::vector<PeakPair>& fresh, const State& state) {
    {
        std::lock_guard lock(m_mutex);
        m_peaks.insert(m_peaks.end(), fresh.begin(), fresh.end());
        m_state = state;
    }
    fresh.clear();
    if (m_setup.onProgress)
        m_setup.onProgress();
}

void PeakJob::run(std::stop_token stop) {
    State state;
    std::vector<PeakPair> fresh;

    if (auto cached = ReadPeakCache(m_setup.cachePath, m_setup.fingerprint)) {
        state.lengthFrames = cached->frames;
        state.finished = true;
        state.fromCache = true;
        publish(cached->peaks, state);
        m_ended.store(true, std::memory_order_release);
        return;
    }

    // Reading the cache is a few milliseconds' work and the strip waits for it, so it ran at the
    // window's priority; decoding the whole file gives way to everything else.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kBackgroundNice);
    std::unique_ptr<audio::Decoder> decoder = m_setup.open ? m_setup.open(stop) : nullptr;
    if (!decoder) {
        state.failed = state.finished = !stop.stop_requested();
        publish(fresh, state);
        m_ended.store(true, std::memory_order_release);
        return;
    }
    state.lengthFrames = decoder->lengthFrames();
    PeakAccumulator accumulator;
    std::vector<float> block(static_cast<std::size_t>(kBlockFrames) * 2);
    auto lastProgress = std::chrono::steady_clock::time_point{};
    bool ended = false;
    while (!stop.stop_requested()) {
        const std::int64_t got = decoder->read(block.data(), kBlockFrames);
        if (got <= 0) {
            ended = true;
            break;
        }
        accumulator.add(block.data(), got, fresh);
        const auto now = std::chrono::steady_clock::now();
        if (now - lastProgress >= kProgressInterval) {
            state.lengthFrames = std::max(decoder->lengthFrames(), accumulator.framesSeen());
            publish(fresh, state);
            lastProgress = now;
        }
    }
    if (ended && !stop.stop_requested()) {
        accumulator.finish(fresh);
        state.lengthFrames = accumulator.framesSeen();
        state.finished = true;
        state.failed = accumulator.framesSeen() == 0;
        publish(fresh, state);
        if (!state.failed && !m_setup.cachePath.isEmpty()) {
            Overview overview;
            overview.frames = state.lengthFrames;
            {
                std::lock_guard lock(m_mutex);
                overview.peaks = m_peaks;
            }
            // A cache that cannot be written costs only the time of computing it again.
            WritePeakCache(m_setup.cachePath, m_setup.fingerprint, overview);
        }
    }
    decoder.reset();
    m_ended.store(true, std::memory_order_release);
}

} // namespace brivano::waveform
