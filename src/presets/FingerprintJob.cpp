/*
 * Runs FileFingerprint on a jthread started in the constructor. The result is stored under a mutex
 * and a condition variable wakes waitFor; the owner either waits for the result or cancels through
 * the stop token.
 */
#include "presets/FingerprintJob.h"

namespace brivano::presets {

FingerprintJob::FingerprintJob(QString path, std::function<void()> onDone,
                               std::function<void()> alsoRun)
    : m_onDone(std::move(onDone)),
      m_thread([this, path = std::move(path), alsoRun = std::move(alsoRun)](std::stop_token stop) {
          FingerprintResult result = FileFingerprint(path, stop);
          // A cancel that comes after the last block still cancels: a newer load has replaced
          // this one.
          if (stop.stop_requested())
              result.cancelled = true;
          else if (alsoRun)
              alsoRun();
          {
              const std::lock_guard lock(m_mutex);
              // The result is set under the lock before the notify, so the waitFor predicate sees
              // it and no wake-up is lost.
              m_result = std::move(result);
          }
          m_ready.notify_all();
          // m_onDone runs on the job's thread, after the result can already be read.
          if (m_onDone)
              m_onDone();
      }) {}

FingerprintJob::~FingerprintJob() {
    m_thread.request_stop();
    // jthread joins on destruction.
}

bool FingerprintJob::waitFor(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    return m_ready.wait_for(lock, timeout, [this] { return m_result.has_value(); });
}

FingerprintResult FingerprintJob::result() const {
    const std::lock_guard lock(m_mutex);
    // Before the result is ready this gives a default FingerprintResult: an empty fingerprint with
    // no error.
    return m_result.value_or(FingerprintResult{});
}

} // namespace brivano::presets
