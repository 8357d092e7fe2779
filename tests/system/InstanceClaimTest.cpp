#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pages/PagesTestSupport.h"
#include "platform/system/InstanceLock.h"
#include "platform/system/PrivateDirectory.h"
#include "platform/system/ProgramDirectory.h"

namespace mossbright {
namespace {

using test::RunInChild;
using test::ScratchDir;

/// Claims in a child that keeps its locks until the object goes, as a
/// running instance does; `then` runs in it after the claim. The processes
/// are forked from the test program, never from each other, so that no lock
/// is inherited.
class RunningInstance {
  public:
    explicit RunningInstance(
        const std::function<void()>& prepare,
        const std::function<bool()>& then = [] { return true; }) {
        int ready[2];
        if (pipe(ready) != 0 || pipe(release_) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            prepare();
            char byte = static_cast<char>(ClaimInstance());
            if (!then()) byte = -1;
            (void)!write(ready[1], &byte, 1);
            (void)!read(release_[0], &byte, 1);
            _exit(0);
        }
        char byte = -1;
        if (read(ready[0], &byte, 1) == 1 && byte >= 0) claim_ = static_cast<InstanceClaim>(byte);
        close(ready[0]);
        close(ready[1]);
    }
    ~RunningInstance() {
        (void)!write(release_[1], "x", 1);
        waitpid(pid_, nullptr, 0);
        close(release_[0]);
        close(release_[1]);
    }
    std::optional<InstanceClaim> claim() const { return claim_; }

  private:
    pid_t pid_ = -1;
    int release_[2] = {-1, -1};
    std::optional<InstanceClaim> claim_;
};

int ClaimIn(const std::function<void()>& prepare) {
    return RunInChild([&] {
        prepare();
        return static_cast<int>(ClaimInstance());
    });
}

constexpr int Claimed = static_cast<int>(InstanceClaim::Claimed);
constexpr int AnotherRunning = static_cast<int>(InstanceClaim::AnotherRunning);
constexpr int Unguarded = static_cast<int>(InstanceClaim::Unguarded);

// Either lock held elsewhere ends the start: the program directory's for
// instances that see different private directories, the private
// directory's for instances of copies in different program directories.
TEST(InstanceClaimTest, EitherLockHeldElsewhereEndsTheStart) {
    ScratchDir program, otherProgram, runtime, otherRuntime;
    auto in = [](const ScratchDir& programDir, const ScratchDir& runtimeDir) {
        return [&] {
            setenv("XDG_RUNTIME_DIR", runtimeDir.path().c_str(), 1);
            OverrideProgramDirectory(programDir.path());
        };
    };
    RunningInstance first(in(program, runtime));
    ASSERT_EQ(first.claim(), InstanceClaim::Claimed);
    EXPECT_EQ(ClaimIn(in(program, runtime)), AnotherRunning);
    EXPECT_EQ(ClaimIn(in(program, otherRuntime)), AnotherRunning);
    EXPECT_EQ(ClaimIn(in(otherProgram, runtime)), AnotherRunning);
    EXPECT_EQ(ClaimIn(in(otherProgram, otherRuntime)), Claimed);
}

// No private directory anywhere (the runtime directory is a file, the
// temporary directory open to all): the program-directory lock alone still
// lets exactly one run.
TEST(InstanceClaimTest, WithoutAPrivateDirectoryTheProgramDirectoryLockGuards) {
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

TEST(InstanceClaimTest, AProgramDirectoryThatCannotBeLockedEndsTheStart) {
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
    auto in = [&](const ScratchDir& programDir) {
        return [&] {
            setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
            OverrideProgramDirectory(programDir.path());
        };
    };
    const std::string directory = runtime.file("mossbright");
    RunningInstance first(in(program), [&] {
        const std::string lock = directory + "/" + InstanceLockName;
        return unlink(lock.c_str()) == 0 && rmdir(directory.c_str()) == 0 &&
               RestorePrivateDirectory();
    });
    ASSERT_EQ(first.claim(), InstanceClaim::Claimed) << "not claimed, deleted or restored";
    EXPECT_TRUE(test::FileExists(directory + "/" + InstanceLockName));
    EXPECT_EQ(ClaimIn(in(otherProgram)), AnotherRunning);
}

}  // namespace
}  // namespace mossbright
