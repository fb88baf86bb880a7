#include "waveform/WaveformLoader.h"

#include <QMetaObject>
#include <algorithm>

namespace brivano::waveform {

WaveformLoader::WaveformLoader(QObject* parent) : QObject(parent) {}

WaveformLoader::~WaveformLoader() {
    // Every thread is stopped first, then waited for together.
    if (m_job)
        m_job->cancel();
    for (auto& job : m_retiring)
        job->cancel();
    m_job.reset();
    m_retiring.clear();
}

void WaveformLoader::load(const QString& path, const QString& fingerprint) {
    const std::string utf8 = path.toStdString();
    load([utf8](std::stop_token stop) { return audio::Decoder::openForScan(utf8, nullptr, stop); },
         fingerprint);
}

void WaveformLoader::load(PeakJob::OpenDecoder open, const QString& fingerprint) {
    retire();
    PeakJob::Setup setup;
    setup.open = std::move(open);
    setup.fingerprint = fingerprint;
    setup.cachePath = PeakCachePath(m_cacheFolder, fingerprint);
    // The job's thread asks the GUI thread to take its buckets. News from a job replaced in
    // between carries an old generation and is dropped; a loader gone by then gets none (Qt drops
    // queued calls to a destroyed object, and the destructor waits for every job).
    const std::uint64_t generation = ++m_generation;
    setup.onProgress = [this, generation] {
        QMetaObject::invokeMethod(
            this, [this, generation] { takeProgress(generation); }, Qt::QueuedConnection);
    };
    m_job = std::make_unique<PeakJob>(std::move(setup));
    emit peaksChanged();
}

void WaveformLoader::clear() {
    retire();
    ++m_generation;
    emit peaksChanged();
}

void WaveformLoader::retire() {
    if (m_job) {
        m_job->cancel();
        m_retiring.push_back(std::move(m_job));
    }
    std::erase_if(m_retiring, [](const std::unique_ptr<PeakJob>& job) { return job->ended(); });
    m_peaks.clear();
    m_state = {};
}

int WaveformLoader::retiringJobs() const {
    return static_cast<int>(std::count_if(m_retiring.begin(), m_retiring.end(),
                                          [](const auto& job) { return !job->ended(); }));
}

void WaveformLoader::takeProgress(std::uint64_t generation) {
    if (!m_job || generation != m_generation)
        return;
    m_state = m_job->takeNew(m_peaks);
    emit peaksChanged();
}

std::int64_t WaveformLoader::layoutFrames(std::int64_t estimate) const {
    if (m_state.finished)
        return m_state.failed ? std::max<std::int64_t>(estimate, 0) : m_state.lengthFrames;
    const auto read = static_cast<std::int64_t>(m_peaks.size()) * kFramesPerBucket;
    return std::max({estimate, m_state.lengthFrames, read, std::int64_t{0}});
}

} // namespace brivano::waveform
