#include "platform/system/WriterLock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/system/LinkChain.h"
#include "support/OtherUser.h"
#include "support/TestFiles.h"

namespace mossbright {
namespace {

using test::ScratchDir;

void Link(const std::string& target, const std::string& link) {
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0) << link;
}

// Whatever the path, the links or the directory links on the way, one file
// has one lock; another file beside it has its own.
TEST(WriterLockTest, EveryPathToOneFileMeetsOneLock) {
    struct Case {
        const char* name;
        bool fileExists;
        /// Makes the second path to `root`/data/roster.ini and returns it.
        std::function<std::string(const ScratchDir& root)> other;
    };
    const Case cases[] = {
        {"the same path", true, [](const ScratchDir& r) { return r.file("data/roster.ini"); }},
        {"an absolute link", true,
         [](const ScratchDir& r) {
             Link(r.file("data/roster.ini"), r.file("a/mb.inf"));
             return r.file("a/mb.inf");
         }},
        {"a relative link to a link", true,
         [](const ScratchDir& r) {
             Link("../data/roster.ini", r.file("a/first"));
             Link("first", r.file("a/mb.inf"));
             return r.file("a/mb.inf");
         }},
        {"a linked directory on the way", true,
         [](const ScratchDir& r) {
             Link(r.file("data"), r.file("a/data"));
             return r.file("a/data/roster.ini");
         }},
        {"a link to the file still missing", false,
         [](const ScratchDir& r) {
             Link("../data/roster.ini", r.file("a/mb.inf"));
             return r.file("a/mb.inf");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir root;
        ASSERT_EQ(mkdir(root.file("data").c_str(), 0700), 0);
        ASSERT_EQ(mkdir(root.file("a").c_str(), 0700), 0);
        if (c.fileExists) test::WriteFile(root.file("data/roster.ini"), "x");
        const std::string other = c.other(root);
        const WriterLock first(root.file("data/roster.ini"));
        ASSERT_TRUE(first.held()) << first.outcome().Text();
        EXPECT_EQ(first.path(), root.file("data/roster.ini.lock"));
        // An open file description of its own, as another process has.
        const WriterLock second(other);
        EXPECT_EQ(second.outcome().kind(), WriterLockState::Busy);
        EXPECT_EQ(second.holder(), getuid());
        EXPECT_EQ(test::RunInChild(
                      [&] { return WriterLock(other).outcome().kind() == WriterLockState::Busy; }),
                  1);
        EXPECT_TRUE(WriterLock(root.file("data/other.ini")).held()) << "another file, another lock";
        EXPECT_EQ(test::FileExists(root.file("data/roster.ini")), c.fileExists) << "made nothing";
    }
}

TEST(WriterLockTest, TheLockFileIsTheWritersAloneAndNamesItsHolder) {
    ScratchDir dir;
    const std::string file = dir.file("mb.inf");
    {
        WriterLock lock(file);
        ASSERT_TRUE(lock.held()) << lock.outcome().Text();
        struct stat info;
        ASSERT_EQ(stat(lock.path().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        EXPECT_EQ(test::ReadFile(lock.path()), std::to_string(getuid()) + "\n");
        // A note for the next one, such as where to reach the holder.
        lock.Record("/run/user/7/mossbright/");
        EXPECT_EQ(test::ReadFile(lock.path()),
                  std::to_string(getuid()) + "\n/run/user/7/mossbright/\n");
        const WriterLock next(file);
        EXPECT_EQ(next.outcome().kind(), WriterLockState::Busy);
        EXPECT_EQ(next.holder(), getuid());
        EXPECT_EQ(next.outcome().detail(), "/run/user/7/mossbright/");
    }
    EXPECT_TRUE(WriterLock(file).held()) << "released with its holder";

    // A holder that dies leaves no stale lock.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        const WriterLock lock(file);
        (void)!write(ready[1], lock.held() ? "1" : "0", 1);
        pause();
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, '1');
    EXPECT_EQ(WriterLock(file).outcome().kind(), WriterLockState::Busy);
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_TRUE(WriterLock(file).held());
    close(ready[0]);
    close(ready[1]);
}

// The holder can tell when its lock file is no longer the one its name
// leads to: deleted, or another put in its place; the lock then keeps out
// nobody who comes later.
TEST(WriterLockTest, TheHolderSeesItsLockFileGoneOrReplaced) {
    struct Case {
        const char* name;
        void (*change)(const std::string& lockFile);
    };
    const Case cases[] = {
        {"deleted", [](const std::string& lockFile) { ASSERT_EQ(unlink(lockFile.c_str()), 0); }},
        {"replaced",
         [](const std::string& lockFile) {
             test::WriteFile(lockFile + ".new", "");
             ASSERT_EQ(rename((lockFile + ".new").c_str(), lockFile.c_str()), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const WriterLock lock(dir.file("mb.inf"));
        ASSERT_TRUE(lock.held()) << lock.outcome().Text();
        EXPECT_TRUE(lock.InPlace());
        c.change(lock.path());
        EXPECT_FALSE(lock.InPlace());
        EXPECT_TRUE(WriterLock(dir.file("mb.inf")).held()) << "a later one is not kept out";
    }
}

// Nothing is made beside what is not a regular file, and a chain of links
// counts as the kernel counts it.
TEST(WriterLockTest, WhatIsNoPlaceForTheFileIsRefusedWithItsReason) {
    ScratchDir dir;
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(dir.file("directory").c_str(), 0700), 0);
    Link(dir.file("fifo"), dir.file("to-fifo"));
    Link("/dev/null", dir.file("to-null"));
    Link(dir.file("missing/mb.inf"), dir.file("to-missing-directory"));
    // A chain of MaxLinksFollowed links works, one more does not.
    test::WriteFile(dir.file("end"), "");
    std::string next = "end";
    for (int i = 1; i <= MaxLinksFollowed + 1; ++i) {
        const std::string name = "chain" + std::to_string(i);
        Link(next, dir.file(name));
        next = name;
    }
    EXPECT_TRUE(WriterLock(dir.file("chain" + std::to_string(MaxLinksFollowed))).held());
    const std::pair<std::string, std::string> refused[] = {
        {dir.file("to-fifo"), dir.file("fifo") + ": not a regular file"},
        {dir.file("directory"), dir.file("directory") + ": not a regular file"},
        {dir.file("to-null"), "/dev/null: not a regular file"},
        {dir.file("to-missing-directory"), dir.file("missing") + ": No such file or directory"},
        {dir.file(next), dir.file(next) + ": Too many levels of symbolic links"},
    };
    for (const auto& [path, problem] : refused) {
        SCOPED_TRACE(path);
        const WriterLock lock(path);
        EXPECT_EQ(lock.outcome().kind(), WriterLockState::Refused);
        EXPECT_EQ(lock.outcome().Text(), problem);
    }
    EXPECT_FALSE(test::FileExists(dir.file("fifo.lock")));
    EXPECT_FALSE(test::FileExists(dir.file("directory.lock")));
    EXPECT_FALSE(test::FileExists("/dev/null.lock"));
}

// A user who may only read the file's directory can neither take the lock
// nor, with every lock such a user can take, keep its writer out; the lock
// says that user can change nothing there.
TEST(WriterLockTest, AReaderCanNeitherTakeTheLockNorKeepTheWriterOut) {
    ScratchDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const std::string file = dir.file("mb.inf");
    test::WriteFile(file, "roster");
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t reader = fork();
    if (reader == 0) {
        char report = 'u';
        if (test::BecomeOtherUser()) {
            // Before the lock file exists, and then as the locks of a user
            // who can only read: flock on the directory and the file, a
            // read lock on the file.
            const bool refused = WriterLock(file).outcome().kind() == WriterLockState::ReadOnly;
            const int directory = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
            const int roster = open(file.c_str(), O_RDONLY);
            struct flock range {};
            range.l_type = F_RDLCK;
            range.l_whence = SEEK_SET;
            const bool locked = flock(directory, LOCK_EX | LOCK_NB) == 0 &&
                                flock(roster, LOCK_EX | LOCK_NB) == 0 &&
                                fcntl(roster, F_OFD_SETLK, &range) == 0;
            report = !refused ? 't' : locked ? '1' : 'l';
        }
        (void)!write(ready[1], &report, 1);
        pause();
        _exit(0);
    }
    char report = 0;
    ASSERT_EQ(read(ready[0], &report, 1), 1);
    EXPECT_EQ(report, '1') << "u: no other user, t: the reader took the lock, l: no reader's locks";
    const WriterLock writer(file);
    EXPECT_TRUE(writer.held()) << writer.outcome().Text();
    // Now that it exists, the lock file is closed to the reader.
    EXPECT_EQ(test::RunInChild([&] {
                  if (!test::BecomeOtherUser()) return 2;
                  const WriterLock lock(file);
                  return lock.outcome().kind() == WriterLockState::ReadOnly &&
                                 lock.outcome().Text() ==
                                     dir.file("mb.inf.lock") + ": Permission denied"
                             ? 0
                             : 1;
              }),
              0);
    kill(reader, SIGKILL);
    waitpid(reader, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
}

}  // namespace
}  // namespace mossbright
