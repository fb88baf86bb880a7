// Another process holding the program's instance lock, for single-instance tests.
#pragma once

#include <QString>
#include <sys/types.h>

namespace brivano::testing {

// Forks a child that takes an exclusive flock() on `path`, as a running copy does, and then waits.
// Returns its pid once it holds the lock, or -1.
pid_t startLockHolder(const QString& path);
// SIGKILL, then reap: the way a crashed copy ends.
void killHard(pid_t child);

} // namespace brivano::testing
