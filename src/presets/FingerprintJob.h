// A file's fingerprint computed on a thread of its own, so that reading a large file (gigabytes
// take seconds) never holds up the thread that asked. The job starts when it is made and can be
// cancelled; destroying it cancels it and waits for its thread, which stops within one block.
//
// Thread: made, waited on, cancelled and destroyed by one owner thread; `onDone` runs on the
// job's own thread once the result is ready (also after a cancel). `alsoRun`, when given, runs on
// the job's thread after the fingerprint and before the result is ready (other slow work of the
// same load); it is skipped once the job is cancelled.
#pragma once

#include "presets/Fingerprint.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace brivano::presets {

class FingerprintJob {
public:
    FingerprintJob(QString path, std::function<void()> onDone = {},
                   std::function<void()> alsoRun = {});
    ~FingerprintJob();
    FingerprintJob(const FingerprintJob&) = delete;
    FingerprintJob& operator=(const FingerprintJob&) = delete;

    void cancel() { m_thread.request_stop(); }
    // True once the result is ready, waiting at most `timeout` for it.
    bool waitFor(std::chrono::milliseconds timeout);
    // The result; only after waitFor returned true.
    FingerprintResult result() const;

private:
    std::function<void()> m_onDone;
    mutable std::mutex m_mutex;
    std::condition_variable m_ready;
    std::optional<FingerprintResult> m_result;
    // Last member: joined first on destruction, while everything it uses exists.
    std::jthread m_thread;
};

} // namespace brivano::presets
