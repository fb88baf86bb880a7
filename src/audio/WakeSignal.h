// Wakes a sleeping worker thread: notify() from any thread, waitFor() from the one worker. Sleeps
// in the kernel without spinning first (on Linux a futex), so that a worker that sleeps hundreds
// of times a second costs next to nothing, and notify() never waits for a lock.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#if !defined(__linux__)
#include <condition_variable>
#include <mutex>
#endif

namespace brivano::audio {

class WakeSignal {
public:
    void notify();
    // Returns when notified since the last call, or after `timeout`.
    void waitFor(std::chrono::nanoseconds timeout);

private:
    std::atomic<std::uint32_t> m_flag{0};
#if !defined(__linux__)
    std::mutex m_mutex;
    std::condition_variable m_condition;
#endif
};

} // namespace brivano::audio
