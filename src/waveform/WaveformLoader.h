// The overview of the loaded file as the strip shows it: starts a PeakJob for each load, takes its
// buckets as they come and announces them. Loading another file (or clearing) cancels the
// running job at once; the cancelled job's thread ends on its own and is reaped later, so a load
// never waits for the previous file's decoder to close.
//
// Thread: GUI thread only (every call and signal).
#pragma once

#include "waveform/PeakJob.h"

#include <QObject>
#include <QString>
#include <memory>
#include <vector>

namespace brivano::waveform {

class WaveformLoader : public QObject {
    Q_OBJECT
public:
    explicit WaveformLoader(QObject* parent = nullptr);
    ~WaveformLoader() override; // waits for every job's thread

    // Where overviews are kept; empty: no cache.
    void setCacheFolder(const QString& folder) { m_cacheFolder = folder; }
    // Starts on the file at `path`; an empty fingerprint means no cache.
    void load(const QString& path, const QString& fingerprint);
    // The same for any source (tests, benchmarks).
    void load(PeakJob::OpenDecoder open, const QString& fingerprint);
    void clear();

    const std::vector<PeakPair>& peaks() const { return m_peaks; }
    const PeakJob::State& state() const { return m_state; }
    bool complete() const { return m_state.finished; }
    // The length to lay the overview out on: the measured one once the whole file is read, else
    // the larger of `estimate` (what the player shows) and what is read so far.
    std::int64_t layoutFrames(std::int64_t estimate) const;
    // Jobs cancelled but whose threads have not ended yet.
    int retiringJobs() const;

signals:
    // New buckets, a new length or a new file (cleared peaks).
    void peaksChanged();

private:
    void retire();
    void takeProgress(std::uint64_t generation);

    QString m_cacheFolder;
    std::unique_ptr<PeakJob> m_job;
    std::vector<std::unique_ptr<PeakJob>> m_retiring;
    std::vector<PeakPair> m_peaks;
    PeakJob::State m_state;
    std::uint64_t m_generation = 0;
};

} // namespace brivano::waveform
