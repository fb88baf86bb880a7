/*
 * On Linux, notify() sets the flag and wakes one futex waiter, and waitFor() uses up a pending
 * flag or sleeps on it; elsewhere a mutex and condition variable guard the same flag.
 */
#include "audio/WakeSignal.h"

#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace brivano::audio {

#if defined(__linux__)

void WakeSignal::notify() {
    m_flag.store(1, std::memory_order_release);
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&m_flag), FUTEX_WAKE_PRIVATE, 1, nullptr,
            nullptr, 0);
}

void WakeSignal::waitFor(std::chrono::nanoseconds timeout) {
    // A notify() since the last call is used up here and returns at once.
    if (m_flag.exchange(0, std::memory_order_acquire) == 1)
        return;
    // FUTEX_WAIT takes a relative timeout: 1.5 s becomes tv_sec 1, tv_nsec 500000000.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(seconds.count());
    ts.tv_nsec = static_cast<long>((timeout - seconds).count());
    // Sleeps only while the flag is still 0: a notify() in between returns at once.
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&m_flag), FUTEX_WAIT_PRIVATE, 0, &ts,
            nullptr, 0);
    // Clears the notify() that woke the wait, so the next call sleeps again.
    m_flag.store(0, std::memory_order_relaxed);
}

#else

void WakeSignal::notify() {
    {
        std::lock_guard lock(m_mutex);
        m_flag.store(1);
    }
    m_condition.notify_one();
}

void WakeSignal::waitFor(std::chrono::nanoseconds timeout) {
    std::unique_lock lock(m_mutex);
    m_condition.wait_for(lock, timeout, [this] { return m_flag.load() == 1; });
    m_flag.store(0);
}

#endif

} // namespace brivano::audio
