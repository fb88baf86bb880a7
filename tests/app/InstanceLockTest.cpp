/*
 * Tests of the single-instance lock. An InstanceLock made on a path reports Acquired,
 * HeldElsewhere or Unavailable. Only one holder at a time gets the lock, and it is free again once
 * the holding object ends or the holding process dies by SIGKILL. A path in a missing folder gives
 * Unavailable instead of blocking the start. A program the holder execs does not keep the lock.
 * startLockHolder and killHard play the other running copy as a separate process.
 */
#include "app/InstanceLock.h"
#include "app/LockHolder.h"

#include <QTemporaryDir>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using brivano::app::InstanceLock;

namespace {

TEST(InstanceLock, OneHolderAtATimeAndFreeAgainWhenItGoes) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Brivano.lock");
    {
        InstanceLock first(path);
        EXPECT_EQ(first.state(), InstanceLock::State::Acquired);
        // A second object in the same process is refused too while the first one still lives.
        InstanceLock second(path);
        EXPECT_EQ(second.state(), InstanceLock::State::HeldElsewhere);
    }
    // Both objects ended with the scope above, so a fresh one gets the lock again.
    InstanceLock again(path);
    EXPECT_EQ(again.state(), InstanceLock::State::Acquired);
}

TEST(InstanceLock, AKilledHolderFreesTheLockAtOnce) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Brivano.lock");
    const pid_t holder = brivano::testing::startLockHolder(path);
    ASSERT_GT(holder, 0);
    // Temporaries are enough here: each one asks for the lock and gives it back at the end of the
    // statement.
    EXPECT_EQ(InstanceLock(path).state(), InstanceLock::State::HeldElsewhere);
    // The holder is killed and reaped before the next line, so no wait or retry is needed for the
    // lock to come free.
    brivano::testing::killHard(holder);
    EXPECT_EQ(InstanceLock(path).state(), InstanceLock::State::Acquired);
}

TEST(InstanceLock, AFileThatCannotBeOpenedDoesNotBlockTheStart) {
    QTemporaryDir dir;
    EXPECT_EQ(InstanceLock(dir.filePath("no/such/folder/Brivano.lock")).state(),
              InstanceLock::State::Unavailable);
}

TEST(InstanceLock, ProgramsStartedByTheHolderDoNotInheritIt) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Brivano.lock");
    std::optional<InstanceLock> lock(std::in_place, path);
    ASSERT_EQ(lock->state(), InstanceLock::State::Acquired);

    // The child runs another program; the close-on-exec pipe tells when the exec has happened.
    int execed[2];
    // The write end is close-on-exec. In the child it closes as soon as execlp replaces the
    // program, or when _exit runs if the exec fails.
    ASSERT_EQ(pipe2(execed, O_CLOEXEC), 0);
    const pid_t child = fork();
    if (child == 0) {
        execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(child, 0);
    ::close(execed[1]);
    char byte;
    // read returns 0 (end of file) only once every write end is closed: the parent's own just
    // above, and the child's through its exec. So past this line the child is already running
    // sleep.
    EXPECT_EQ(::read(execed[0], &byte, 1), 0);
    ::close(execed[0]);

    // Dropping the lock here while the sleep child still runs shows whether the child carried the
    // lock across its exec.
    lock.reset();
    EXPECT_EQ(InstanceLock(path).state(), InstanceLock::State::Acquired)
        << "the running child must not keep the lock";
    // The child would otherwise sleep on for 30 seconds after the test.
    brivano::testing::killHard(child);
}

} // namespace
