// Computes a file's overview on a thread of its own at low priority, so that neither playback nor
// the window ever waits for it: from the cache when it holds this file's overview, else by
// decoding the file with a decoder of its own (never the playing stream's) and writing the cache
// at the end. Buckets are published as they are made, so that the strip fills from left to right.
// A cancel ends it within one block of decoding.
//
// Thread: made, read, cancelled and destroyed by one owner thread; `onProgress` runs on the job's
// thread after each published step (at most every few tens of milliseconds, and once at the end).
#pragma once

#include "audio/Decoder.h"
#include "waveform/PeakCache.h"

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace brivano::waveform {

class PeakJob {
public:
    // Opens the decoder on the job's thread; its reads should end when `stop` is requested.
    using OpenDecoder = std::function<std::unique_ptr<audio::Decoder>(std::stop_token stop)>;
    struct Setup {
        OpenDecoder open;
        QString cachePath; // empty: no cache
        QString fingerprint;
        std::function<void()> onProgress;
    };
    struct State {
        std::int64_t lengthFrames = -1; // the decoder's length (maybe an estimate) until finished
        bool finished = false;          // every bucket is published; lengthFrames is exact
        bool failed = false;            // the file could not be decoded: no buckets
        bool fromCache = false;
    };

    explicit PeakJob(Setup setup);
    ~PeakJob(); // cancels and waits for the thread
    PeakJob(const PeakJob&) = delete;
    PeakJob& operator=(const PeakJob&) = delete;

    void cancel() { m_thread.request_stop(); }
    // The thread has ended (finished, failed or cancelled): destroying the job will not wait.
    bool ended() const { return m_ended.load(std::memory_order_acquire); }
    // Appends the buckets from index out.size() on to `out` and returns the state they go with.
    State takeNew(std::vector<PeakPair>& out) const;

private:
    void run(std::stop_token stop);
    void publish(std::vector<PeakPair>& fresh, const State& state);

    Setup m_setup;
    mutable std::mutex m_mutex;
    std::vector<PeakPair> m_peaks;
    State m_state;
    std::atomic<bool> m_ended{false};
    // Last member: joined first on destruction, while everything it uses exists.
    std::jthread m_thread;
};

} // namespace brivano::waveform
