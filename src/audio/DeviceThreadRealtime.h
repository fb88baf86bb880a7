// Real-time scheduling for an output's device thread, asked for from a helper thread once the
// device thread is known, so that neither the output's start() nor its callback waits for the
// desktop's service (RealtimeScheduling.h).
//
// Threads: begin() and end() on the thread that starts and stops the output (the GUI thread);
// noteDeviceThread() on the device thread, where it keeps to the callback's real-time rules.
#pragma once

#include <atomic>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace brivano::audio {

class DeviceThreadRealtime {
public:
    DeviceThreadRealtime() = default;
    DeviceThreadRealtime(const DeviceThreadRealtime&) = delete;
    DeviceThreadRealtime& operator=(const DeviceThreadRealtime&) = delete;
    ~DeviceThreadRealtime() { end(); }

    // Waits for the device thread; then makes it real-time, and with it every thread of this
    // process named in `alsoNamed` that exists by then.
    void begin(std::vector<std::string> alsoNamed = {});
    // Once per stream a system call and a wake-up that never blocks; afterwards one atomic load.
    void noteDeviceThread() noexcept;
    // Gives up a request still waiting and joins the helper. Harmless when not begun.
    void end();

private:
    static constexpr pid_t kUnknownThread = 0;
    static constexpr pid_t kStopping = -1;
    // The device thread's kernel id, written once by the callback; kStopping ends the request.
    std::atomic<pid_t> m_deviceThread{kUnknownThread};
    std::jthread m_request;
};

} // namespace brivano::audio
