#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "pages/PagesTestSupport.h"
#include "platform/system/InstanceLock.h"
#include "platform/system/PrivateDirectory.h"
#include "platform/system/ProgramDirectory.h"
#include "support/OtherUser.h"

namespace mossbright {
namespace {

using test::RunInChild;
using test::ScratchDir;

/// The settings file of the copy in the program directory now set.
std::string SettingsFile() {
    return ProgramDirectory() + "/mb.inf";
}

/// Makes a child a start of the copy in `programDir` with the runtime
/// directory `runtimeDir`.
std::function<void()> In(const ScratchDir& programDir, const ScratchDir& runtimeDir) {
    return [&programDir, &runtimeDir] {
        setenv("XDG_RUNTIME_DIR", runtimeDir.path().c_str(), 1);
        OverrideProgramDirectory(programDir.path());
    };
}

/// Claims in a child that keeps its locks until the object goes, as a
/// running instance does; `then` runs in it after the claim. The processes
/// are forked from the test program, never from each other, so that no lock
/// is inherited.
class RunningInstance {
  public:
    explicit RunningInstance(
        const std::function<void()>& prepare,
        const std::function<bool()>& then = [] { return true; }) {
        if (pipe(ready_) != 0 || pipe(release_) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            prepare();
            char byte = static_cast<char>(ClaimInstance(SettingsFile()).kind());
            if (!then()) byte = -1;
            // Then it keeps its claim whenever asked, until released.
            (void)!write(ready_[1], &byte, 1);
            while (read(release_[0], &byte, 1) == 1 && byte == 'k') {
                byte = static_cast<char>(KeepInstanceClaim().kind());
                (void)!write(ready_[1], &byte, 1);
            }
            _exit(0);
        }
        claim_ = Answer();
    }
    ~RunningInstance() {
        (void)!write(release_[1], "x", 1);
        waitpid(pid_, nullptr, 0);
        for (int fd : {ready_[0], ready_[1], release_[0], release_[1]}) close(fd);
    }
    std::optional<InstanceClaim> claim() const { return claim_; }
    /// What KeepInstanceClaim gives in the running instance now.
    std::optional<InstanceClaim> Keep() {
        (void)!write(release_[1], "k", 1);
        return Answer();
    }

  private:
    std::optional<InstanceClaim> Answer() {
        char byte = -1;
        if (read(ready_[0], &byte, 1) == 1 && byte >= 0) return static_cast<InstanceClaim>(byte);
        return std::nullopt;
    }

    pid_t pid_ = -1;
    int ready_[2] = {-1, -1};
    int release_[2] = {-1, -1};
    std::optional<InstanceClaim> claim_;
};

int ClaimIn(const std::function<void()>& prepare) {
    return RunInChild([&] {
        prepare();
        return static_cast<int>(ClaimInstance(SettingsFile()).kind());
    });
}

constexpr int Claimed = static_cast<int>(InstanceClaim::Claimed);
constexpr int AnotherRunning = static_cast<int>(InstanceClaim::AnotherRunning);
constexpr int Unguarded = static_cast<int>(InstanceClaim::Unguarded);

// Either lock held elsewhere ends the start: the settings file's for
// instances that see different private directories, the private
// directory's for instances of copies in different program directories.
TEST(InstanceClaimTest, EitherLockHeldElsewhereEndsTheStart) {
    ScratchDir program, otherProgram, runtime, otherRuntime;
    RunningInstance first(In(program, runtime));
    ASSERT_EQ(first.claim(), InstanceClaim::Claimed);
    EXPECT_EQ(ClaimIn(In(program, runtime)), AnotherRunning);
    EXPECT_EQ(ClaimIn(In(program, otherRuntime)), AnotherRunning);
    EXPECT_EQ(ClaimIn(In(otherProgram, runtime)), AnotherRunning);
    EXPECT_EQ(ClaimIn(In(otherProgram, otherRuntime)), Claimed);
}

// The running copy's settings file's lock file says where its channel
// listens, for a start from another session (another runtime directory) to
// reach it.
TEST(InstanceClaimTest, AStartFromAnotherSessionLearnsWhereTheRunningCopyListens) {
    ScratchDir program, runtime, otherRuntime;
    const std::string listening = runtime.file("mossbright/");
    auto seen = [&](const ScratchDir& runtimeDir) {
        return test::CheckInChild([&] {
            In(program, runtimeDir)();
            const ClaimOutcome claim = ClaimInstance(SettingsFile());
            if (claim.kind() != InstanceClaim::AnotherRunning) return std::string("not running");
            return claim.detail();
        });
    };
    {
        // Claimed, and not yet listening: nothing is known.
        RunningInstance starting(In(program, runtime));
        ASSERT_EQ(starting.claim(), InstanceClaim::Claimed);
        EXPECT_EQ(seen(otherRuntime), "");
    }
    // Listening, the lock file says where.
    RunningInstance first(In(program, runtime), [&] {
        AnnounceChannel(listening);
        return true;
    });
    ASSERT_EQ(first.claim(), InstanceClaim::Claimed);
    EXPECT_EQ(seen(otherRuntime), listening);
    EXPECT_EQ(seen(runtime), listening);
}

// A start that meets the lock in the moment after a new copy took it, and
// before that copy wrote its record, reads the record of a copy that has
// ended: where that one listened is no place to go.
TEST(InstanceClaimTest, WhereAnEndedCopyListenedIsNotTaken) {
    ScratchDir program, runtime, otherRuntime;
    const pid_t ended = fork();
    if (ended == 0) _exit(0);
    ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
    const std::string lockFile = program.file("mb.inf.lock");
    test::WriteFile(lockFile, std::to_string(getuid()) + "\n" + std::to_string(ended) + " " +
                                  runtime.file("mossbright/") + "\n");
    // The new copy's lock, with the old record still in the file.
    const int fd = open(lockFile.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &range), 0);
    EXPECT_EQ(test::CheckInChild([&] {
                  setenv("XDG_RUNTIME_DIR", otherRuntime.path().c_str(), 1);
                  OverrideProgramDirectory(program.path());
                  const ClaimOutcome claim = ClaimInstance(SettingsFile());
                  if (claim.kind() != InstanceClaim::AnotherRunning) return std::string("free");
                  return claim.detail();
              }),
              "");
    close(fd);
}

// A user deletes the settings file's lock file while a copy runs. The copy
// takes its claim again when it is asked to keep it (its watch on the lock
// file, or a save), so a later start still meets it; a copy that started in
// between holds the roster by then, and the first one's save is refused.
TEST(InstanceClaimTest, ADeletedLockFileIsTakenAgainOrItsSaveRefused) {
    for (const bool keptFirst : {true, false}) {
        SCOPED_TRACE(keptFirst ? "kept before the next start" : "another start came first");
        ScratchDir program, runtime, otherRuntime;
        const std::string lockFile = program.file("mb.inf.lock");
        RunningInstance first(In(program, runtime));
        ASSERT_EQ(first.claim(), InstanceClaim::Claimed);
        EXPECT_EQ(first.Keep(), InstanceClaim::Claimed) << "nothing to take again";
        ASSERT_EQ(unlink(lockFile.c_str()), 0);
        if (keptFirst) {
            EXPECT_EQ(first.Keep(), InstanceClaim::Claimed);
            EXPECT_TRUE(test::FileExists(lockFile));
            EXPECT_EQ(ClaimIn(In(program, otherRuntime)), AnotherRunning);
        } else {
            RunningInstance second(In(program, otherRuntime));
            ASSERT_EQ(second.claim(), InstanceClaim::Claimed);
            EXPECT_EQ(first.Keep(), InstanceClaim::TakenOver);
        }
    }
}

// No private directory anywhere (the runtime directory is a file, the
// temporary directory open to all): the settings file's lock alone still
// lets exactly one run.
TEST(InstanceClaimTest, WithoutAPrivateDirectoryTheSettingsFileLockGuards) {
    ScratchDir program, open;
    ASSERT_EQ(chmod(open.path().c_str(), 0777), 0);
    auto prepare = [&] {
        setenv("XDG_RUNTIME_DIR", "/etc/passwd", 1);
        setenv("TMPDIR", open.path().c_str(), 1);
        OverrideProgramDirectory(program.path());
        if (RunPrivateDirectory().valid()) _exit(99);
    };
    RunningInstance first(prepare);
    ASSERT_EQ(first.claim(), InstanceClaim::Claimed);
    EXPECT_EQ(ClaimIn(prepare), AnotherRunning);
}

TEST(InstanceClaimTest, ASettingsFileThatCannotBeLockedEndsTheStart) {
    ScratchDir runtime;
    EXPECT_EQ(ClaimIn([&] {
                  setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
                  OverrideProgramDirectory(runtime.file("missing"));
              }),
              Unguarded);
}

// The directory made again after a cleaner deleted it holds a new lock:
// another copy of the program, elsewhere, finds it.
TEST(InstanceClaimTest, TheLockIsTakenAgainInARestoredDirectory) {
    ScratchDir program, otherProgram, runtime;
    const std::string directory = runtime.file("mossbright");
    RunningInstance first(In(program, runtime), [&] {
        const std::string lock = directory + "/" + InstanceLockName;
        return unlink(lock.c_str()) == 0 && rmdir(directory.c_str()) == 0 &&
               RestorePrivateDirectory();
    });
    ASSERT_EQ(first.claim(), InstanceClaim::Claimed) << "not claimed, deleted or restored";
    EXPECT_TRUE(test::FileExists(directory + "/" + InstanceLockName));
    EXPECT_EQ(ClaimIn(In(otherProgram, runtime)), AnotherRunning);
}

// Two program directories whose settings files lead to one file, started
// from different logins (a runtime directory each): the second start ends,
// so that no copy saves an older roster over the other's edit.
TEST(InstanceClaimTest, OneSettingsFileReachedByTwoPathsRunsOnce) {
    struct Case {
        const char* name;
        /// Makes the second program directory's settings file lead to the
        /// first's, kept in `dotfiles`.
        void (*link)(const std::string& second, const std::string& dotfiles);
    };
    const Case cases[] = {
        {"absolute links",
         [](const std::string& second, const std::string& dotfiles) {
             ASSERT_EQ(
                 symlink((dotfiles + "/mossbright.ini").c_str(), (second + "/mb.inf").c_str()), 0);
         }},
        {"a link to the first's link",
         [](const std::string& second, const std::string& dotfiles) {
             const std::string first = dotfiles + "/../first/mb.inf";
             ASSERT_EQ(symlink(first.c_str(), (second + "/mb.inf").c_str()), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir root, runtime, otherRuntime;
        const std::string first = root.file("first"), second = root.file("second"),
                          dotfiles = root.file("dotfiles");
        for (const std::string& dir : {first, second, dotfiles})
            ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
        test::WriteFile(dotfiles + "/mossbright.ini", "");
        ASSERT_EQ(symlink("../dotfiles/mossbright.ini", (first + "/mb.inf").c_str()), 0);
        c.link(second, dotfiles);
        auto in = [](const std::string& program, const ScratchDir& runtimeDir) {
            return [&runtimeDir, program] {
                setenv("XDG_RUNTIME_DIR", runtimeDir.path().c_str(), 1);
                OverrideProgramDirectory(program);
            };
        };
        RunningInstance running(in(first, runtime));
        ASSERT_EQ(running.claim(), InstanceClaim::Claimed);
        EXPECT_EQ(ClaimIn(in(second, otherRuntime)), AnotherRunning);
    }
}

/// A process of the other user holding every lock that user can take on the
/// program directory and its settings file, until the object goes.
class OtherUsersLocks {
  public:
    explicit OtherUsersLocks(const std::string& program) {
        int ready[2];
        if (pipe(ready) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            char report = '0';
            if (test::BecomeOtherUser()) {
                const int directory = open(program.c_str(), O_RDONLY | O_DIRECTORY);
                const int settings = open((program + "/mb.inf").c_str(), O_RDONLY);
                struct flock range {};
                range.l_type = F_RDLCK;
                range.l_whence = SEEK_SET;
                if (flock(directory, LOCK_EX | LOCK_NB) == 0 &&
                    flock(settings, LOCK_EX | LOCK_NB) == 0 &&
                    fcntl(settings, F_OFD_SETLK, &range) == 0)
                    report = '1';
            }
            (void)!write(ready[1], &report, 1);
            pause();
            _exit(0);
        }
        char report = '0';
        holding_ = read(ready[0], &report, 1) == 1 && report == '1';
        close(ready[0]);
        close(ready[1]);
    }
    ~OtherUsersLocks() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    bool holding() const { return holding_; }

  private:
    pid_t pid_ = -1;
    bool holding_ = false;
};

// A shared install: another user who may read the program directory holds
// every lock such a user can take. The start is not kept out; and that
// user's own start, which can save nothing there, comes up as before,
// guarded by that user's private directory alone.
TEST(InstanceClaimTest, AnotherUserCannotKeepTheStartOut) {
    ScratchDir program, runtime, otherRuntime;
    // The other user's own private directory: one under TMPDIR would be
    // shared with the other tests that run as that user at the same time.
    ASSERT_TRUE(test::GiveToOtherUser(otherRuntime.path()));
    ASSERT_EQ(chmod(program.path().c_str(), 0755), 0);
    test::WriteFile(program.file("mb.inf"), "");
    ASSERT_EQ(chmod(program.file("mb.inf").c_str(), 0644), 0);
    const OtherUsersLocks locks(program.path());
    ASSERT_TRUE(locks.holding());
    EXPECT_EQ(ClaimIn([&] {
                  setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
                  OverrideProgramDirectory(program.path());
              }),
              Claimed);
    EXPECT_EQ(test::CheckInChild([&] {
                  if (!test::BecomeOtherUser()) return std::string("not the other user");
                  setenv("XDG_RUNTIME_DIR", otherRuntime.path().c_str(), 1);
                  OverrideProgramDirectory(program.path());
                  return ClaimInstance(SettingsFile()).Text();
              }),
              "");
}

// Another user who may write the settings file runs a copy on it: this
// user's start ends with that user named, rather than handing over to
// nobody.
TEST(InstanceClaimTest, AnotherUsersCopyOnTheSettingsFileIsNamed) {
    ScratchDir program, runtime, otherRuntime;
    ASSERT_EQ(chmod(program.path().c_str(), 0755), 0);
    ASSERT_TRUE(test::GiveToOtherUser(program.path()));
    ASSERT_TRUE(test::GiveToOtherUser(otherRuntime.path()));
    auto asOtherUser = [&] {
        if (!test::BecomeOtherUser()) _exit(99);
        setenv("XDG_RUNTIME_DIR", otherRuntime.path().c_str(), 1);
        OverrideProgramDirectory(program.path());
    };
    // The other user's lock file, which root can open as well.
    ASSERT_EQ(ClaimIn(asOtherUser), Claimed);
    RunningInstance root([&] {
        setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        OverrideProgramDirectory(program.path());
    });
    ASSERT_EQ(root.claim(), InstanceClaim::Claimed);
    const std::string problem = test::CheckInChild([&] {
        asOtherUser();
        const ClaimOutcome claim = ClaimInstance(SettingsFile());
        if (claim.kind() != InstanceClaim::InUseByAnotherUser || claim.code() != 0)
            return std::string("not seen as root's");
        return claim.Text();
    });
    EXPECT_EQ(problem, program.file("mb.inf") + ": in use by the copy of Mossbright of user 0");
}

}  // namespace
}  // namespace mossbright
