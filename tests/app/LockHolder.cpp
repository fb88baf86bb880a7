#include "app/LockHolder.h"

#include <QByteArray>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace brivano::testing {

// A child process that takes the lock the way a running copy of the program does, says so through
// a pipe and then waits to be killed.
pid_t startLockHolder(const QString& path) {
    int ready[2];
    if (pipe(ready) != 0)
        return -1;
    const QByteArray file = path.toLocal8Bit();
    const pid_t child = fork();
    if (child == 0) {
        ::close(ready[0]);
        const int fd = ::open(file.constData(), O_RDWR | O_CREAT, 0600);
        const char ok = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? '1' : '0';
        if (::write(ready[1], &ok, 1) != 1)
            _exit(2);
        for (;;)
            pause();
    }
    ::close(ready[1]);
    char ok = '0';
    const bool told = child > 0 && ::read(ready[0], &ok, 1) == 1;
    ::close(ready[0]);
    if (!told || ok != '1') {
        if (child > 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        return -1;
    }
    return child;
}

void killHard(pid_t child) {
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
}

} // namespace brivano::testing
