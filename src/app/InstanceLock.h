// The single-instance rule: an exclusive flock() on a file in the user's runtime folder. The
// system drops the lock when the holding process ends in any way, a crash or SIGKILL included, so a
// dead copy never locks the next start out.
#pragma once

#include <QString>

namespace brivano::app {

class InstanceLock {
public:
    enum class State {
        Acquired, // this process holds the lock until the object goes
        HeldElsewhere,
        Unavailable, // the lock file cannot be opened; start-up goes on without the rule
    };

    explicit InstanceLock(const QString& path);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    State state() const { return m_state; }

    // The lock file for the application `title`: in the runtime folder, else in the temp folder.
    static QString defaultPath(const QString& title);

private:
    int m_fd = -1;
    State m_state = State::Unavailable;
};

} // namespace brivano::app
