// Real-time scheduling for the thread that feeds the sound device, so that busy cores do not make
// it late. Asked for in the desktop's usual way: the system directly where the user's limits allow
// it, else the RealtimeKit service (org.freedesktop.RealtimeKit1 on the system bus). When neither
// grants it, the program says so once on standard error and plays on at normal priority.
//
// Thread: any thread but a real-time one: the request may wait up to a second for the service.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace brivano::audio {

// Priority asked for: just below the sound server's own threads (PulseAudio uses 5, PipeWire
// more), so that the server always comes first, and above every normal thread. RealtimeKit may cap
// it lower.
constexpr int kRealtimePriority = 4;

// Makes the thread `threadId` (a kernel thread id of this process) real-time. False with `why`
// when it stays at normal priority.
bool MakeThreadRealtime(pid_t threadId, std::string* why);

// MakeThreadRealtime, and on failure one line on standard error for the whole run.
void RequestRealtimeOrSayOnce(pid_t threadId);

// Kernel ids of this process's threads whose name is `name` (as the system shows it, at most 15
// characters).
std::vector<pid_t> ThreadsNamed(const std::string& name);

} // namespace brivano::audio
