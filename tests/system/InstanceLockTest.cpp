/*
 * Checks that a lock file admits one holder at a time and is given up when that holder leaves its
 * scope or is killed, first with InstanceLock itself and then through ClaimInstance. Where a
 * living holder is needed, a forked child takes the lock, reports one byte through a pipe and
 * sleeps, so the parent probes only once the lock is settled.
 */
#include "platform/system/InstanceLock.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/system/ProgramDirectory.h"
#include "support/TestFiles.h"

namespace mossbright {
namespace {

using test::RunInChild;
using test::ScratchDir;

TEST(InstanceLockTest, OnlyOneHolderAtATime) {
    ScratchDir dir;
    const std::string path = dir.file("mossbright.lock");
    {
        InstanceLock first(path);
        ASSERT_TRUE(first.held());
        // Refused within the same process too, so a lock that belongs to the whole process, as a
        // POSIX fcntl record lock does, would not be enough by itself.
        InstanceLock second(path);
        EXPECT_FALSE(second.held());
        EXPECT_TRUE(second.busy());
        // Another process sees the lock too.
        EXPECT_EQ(RunInChild([&] { return InstanceLock(path).busy() ? 0 : 1; }), 0);
    }
    InstanceLock after(path);
    EXPECT_TRUE(after.held()) << "released when its holder goes";
}

TEST(InstanceLockTest, ProcessThatDiesLeavesNoStaleLock) {
    ScratchDir dir;
    const std::string path = dir.file("mossbright.lock");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    if (child == 0) {
        InstanceLock lock(path);
        char byte = lock.held() ? 1 : 0;
        (void)!write(ready[1], &byte, 1);
        pause();
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 1);
    EXPECT_TRUE(InstanceLock(path).busy());
    // SIGKILL runs no destructor, so the release has to come from the kernel closing the child's
    // descriptors. kill() may return before that; waitpid() makes sure the child is gone before
    // the next probe.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_TRUE(InstanceLock(path).held());
    close(ready[0]);
    close(ready[1]);
}

TEST(InstanceLockTest, FileThatCannotBeOpenedIsNeitherHeldNorBusy) {
    ScratchDir dir;
    // The directory "missing" is never made, so the open fails; busy() must stay false, or the
    // failure would pass for another running instance.
    InstanceLock lock(dir.file("missing/mossbright.lock"));
    EXPECT_FALSE(lock.held());
    EXPECT_FALSE(lock.busy());
}

// Each process asks once, as the program does at start. The processes are
// forked from the test program, never from each other, so that no lock is
// inherited.
TEST(InstanceLockTest, PreviousInstanceTestSeesAnotherRunningProcess) {
    ScratchDir runtime;
    ScratchDir program;
    auto ask = [&] {
        // Runs only in forked children, so the test program's own environment and program
        // directory stay unchanged.
        setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        OverrideProgramDirectory(program.path());
        return ClaimInstance(program.file("mb.inf")).kind() == InstanceClaim::AnotherRunning;
    };
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t first = fork();
    if (first == 0) {
        char byte = ask() ? 0 : 1;
        if (!ClaimInstance(program.file("mb.inf")).ok()) byte = 0;  // the holder is not "another"
        (void)!write(ready[1], &byte, 1);
        pause();
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    EXPECT_EQ(byte, 1) << "the first instance must not see another";
    EXPECT_TRUE(test::FileExists(runtime.file("mossbright/mossbright.lock")));
    EXPECT_EQ(RunInChild([&] { return ask() ? 0 : 1; }), 0) << "a second start must see the first";
    kill(first, SIGKILL);
    waitpid(first, nullptr, 0);
    EXPECT_EQ(RunInChild([&] { return ask() ? 1 : 0; }), 0) << "the first has ended";
    close(ready[0]);
    close(ready[1]);
}

}  // namespace
}  // namespace mossbright
