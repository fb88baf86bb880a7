/*
 * Asks for real-time scheduling on a helper thread that waits on an atomic until the device
 * callback stores its kernel thread id, or until end() stores kStopping.
 */
#include "audio/DeviceThreadRealtime.h"

#include "audio/RealtimeScheduling.h"

#include <unistd.h>

namespace brivano::audio {

void DeviceThreadRealtime::begin(std::vector<std::string> alsoNamed) {
    // Joins any earlier helper and resets the id first, so this helper waits for a fresh device
    // thread.
    end();
    m_request = std::jthread([this, names = std::move(alsoNamed)] {
        // Returns once the value is no longer kUnknownThread: either a thread id or kStopping.
        m_deviceThread.wait(kUnknownThread);
        const pid_t thread = m_deviceThread.load();
        if (thread == kStopping)
            return;
        RequestRealtimeOrSayOnce(thread);
        for (const std::string& name : names) {
            for (const pid_t other : ThreadsNamed(name))
                RequestRealtimeOrSayOnce(other);
        }
    });
}

void DeviceThreadRealtime::noteDeviceThread() noexcept {
    if (m_deviceThread.load(std::memory_order_relaxed) != kUnknownThread)
        return;
    pid_t expected = kUnknownThread;
    // Only the first caller's id is stored; others leave it unchanged and wake nobody.
    if (m_deviceThread.compare_exchange_strong(expected, gettid()))
        m_deviceThread.notify_all();
}

void DeviceThreadRealtime::end() {
    if (m_request.joinable()) {
        m_deviceThread.store(kStopping);
        m_deviceThread.notify_all();
        m_request.join();
    }
    // Reset even when not begun, so the next begin() waits afresh.
    m_deviceThread.store(kUnknownThread);
}

} // namespace brivano::audio
