// The guard against a second copy, with the real program: one copy per
// settings file whatever the path or the login that leads to it; nothing
// another user holds keeps the start out; a start that does not come up for
// another reason (too few descriptors, no CP932 converter) says why and ends
// with status 1; the socket file goes with every orderly end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

#include "e2e/InstallProgram.h"
#include "e2e/ProgramUnderTest.h"
#include "platform/system/InstanceChannel.h"
#include "support/OtherUser.h"
#include "support/Poll.h"
#include "support/session/XWindows.h"

namespace mossbright::test {
namespace {

using namespace std::chrono_literals;

// Two logins of one user (a runtime directory each) start the copies in two
// program directories whose settings files are links to one file in a
// dotfiles folder: the second ends at once and shows nothing.
TEST(InstanceGuardE2eTest, TwoLoginsOnOneLinkedSettingsFileRunOnce) {
    ProgramUnderTest first;
    XDisplay x;
    ASSERT_TRUE(first.Install({{ICQ, "101", "Taro"}}));
    ScratchDir dotfiles, secondDir, secondRuntime, home;
    ASSERT_EQ(
        rename(first.programDir().file("mb.inf").c_str(), dotfiles.file("mossbright.ini").c_str()),
        0);
    ASSERT_EQ(
        symlink(dotfiles.file("mossbright.ini").c_str(), first.programDir().file("mb.inf").c_str()),
        0);
    // Relative, from a directory beside the dotfiles folder.
    const std::string relative =
        "../" + dotfiles.path().substr(dotfiles.path().rfind('/') + 1) + "/mossbright.ini";
    ASSERT_EQ(symlink(relative.c_str(), secondDir.file("mb.inf").c_str()), 0);
    const std::string secondProgram = InstallProgram(secondDir.path());

    ProgramProcess running = first.Start({{"HOME", home.path()}});
    ASSERT_NE(x.WaitForWindow("Mossbright", running.pid(), 20s), 0u);
    ProgramProcess second(secondProgram,
                          first.ProgramEnvironment(
                              {{"HOME", home.path()}, {"XDG_RUNTIME_DIR", secondRuntime.path()}}));
    EXPECT_EQ(second.WaitForExit(10s), std::optional<int>(0)) << "the second copy runs";
    EXPECT_TRUE(x.FindWindows("Mossbright", second.pid()).empty());
    EXPECT_TRUE(running.Running());
}

// The settings file's lock file deleted while a copy runs: the copy makes
// it again and holds it, and a start from another login still ends.
TEST(InstanceGuardE2eTest, ADeletedLockFileKeepsNoSecondCopyOut) {
    ProgramUnderTest first;
    XDisplay x;
    ASSERT_TRUE(first.Install({{ICQ, "101", "Taro"}}));
    ScratchDir secondRuntime, home;
    ProgramProcess running = first.Start({{"HOME", home.path()}});
    ASSERT_NE(x.WaitForWindow("Mossbright", running.pid(), 20s), 0u);
    const std::string lockFile = first.programDir().file("mb.inf.lock");
    ASSERT_EQ(unlink(lockFile.c_str()), 0);
    ASSERT_TRUE(test::PollUntil([&] { return FileExists(lockFile); }, 10s)) << "not made again";
    ProgramProcess second(first.executable(),
                          first.ProgramEnvironment(
                              {{"HOME", home.path()}, {"XDG_RUNTIME_DIR", secondRuntime.path()}}));
    EXPECT_EQ(second.WaitForExit(10s), std::optional<int>(0)) << "the second copy runs";
    EXPECT_TRUE(x.FindWindows("Mossbright", second.pid()).empty());
    EXPECT_TRUE(running.Running());
}

/// What the other user runs on a shared install, given its program
/// directory.
struct OtherUsersRun {
    const char* name;
    std::vector<std::string> (*command)(const std::string& programDir, const std::string& program);
    /// Whether it is a Mossbright whose main window comes up.
    bool windowed;
};

// A shared install: another user who may read the program directory runs
// something there first. This user's start still comes up; so does the
// other user's Mossbright, which can save nothing there and so can lose
// nobody's edits.
TEST(InstanceGuardE2eTest, AnotherUserCannotKeepTheStartOut) {
    const OtherUsersRun runs[] = {
        {"flock on the program directory",
         [](const std::string& dir, const std::string&) {
             return std::vector<std::string>{"/usr/bin/flock", "-n", dir, "/bin/sleep", "30"};
         },
         false},
        {"Mossbright from the program directory",
         [](const std::string&, const std::string& program) {
             return std::vector<std::string>{program};
         },
         true},
    };
    for (const OtherUsersRun& run : runs) {
        SCOPED_TRACE(run.name);
        ProgramUnderTest setup;
        XDisplay x;
        ASSERT_TRUE(setup.Install({{ICQ, "101", "Taro"}}));
        ASSERT_EQ(chmod(setup.programDir().path().c_str(), 0755), 0);
        ASSERT_EQ(chmod(setup.programDir().file("mb.inf").c_str(), 0644), 0);
        ScratchDir home, otherRuntime, otherHome, output;
        ASSERT_EQ(chmod(output.path().c_str(), 0777), 0);
        for (const ScratchDir* dir : {&otherRuntime, &otherHome})
            ASSERT_TRUE(GiveToOtherUser(dir->path()));
        const std::string log = output.file("other.log");
        ProgramProcess other(
            SetprivProgram,
            setup.ProgramEnvironment(
                {{"HOME", otherHome.path()}, {"XDG_RUNTIME_DIR", otherRuntime.path()}}),
            AsOtherUser(run.command(setup.programDir().path(), setup.executable())), log);
        unsigned long window = 0;
        if (run.windowed) {
            window = x.WaitForWindow("Mossbright", other.pid(), 20s);
            ASSERT_NE(window, 0u) << "the other user's copy did not come up";
        } else {
            // Until flock holds the directory (it then runs sleep): a shared
            // lock of ours is refused from then on.
            const int directory =
                open(setup.programDir().path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ASSERT_GE(directory, 0);
            EXPECT_TRUE(test::PollUntil(
                [&] {
                    if (flock(directory, LOCK_SH | LOCK_NB) != 0) return true;
                    flock(directory, LOCK_UN);
                    return false;
                },
                10s))
                << "flock holds nothing";
            close(directory);
        }
        ASSERT_TRUE(other.Running());

        ProgramProcess mine = setup.Start({{"HOME", home.path()}});
        EXPECT_NE(x.WaitForWindow("Mossbright", mine.pid(), 20s), 0u) << "kept out";
        EXPECT_TRUE(mine.Running());
        if (run.windowed) {
            x.SendDeleteWindow(window);
            EXPECT_EQ(other.WaitForExit(10s), std::optional<int>(0));
            EXPECT_EQ(ReadFile(log).find("not starting"), std::string::npos) << ReadFile(log);
        }
    }
}

// Every orderly end takes the socket file with it, so that nothing is left
// for a second start to find.
TEST(InstanceGuardE2eTest, TheSocketGoesWithEveryEnd) {
    const std::pair<const char*, int> ends[] = {
        {"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}, {"the window closed", 0}};
    ProgramUnderTest setup;
    XDisplay x;
    ASSERT_TRUE(setup.Install({{ICQ, "101", "Taro"}}));
    const std::string socket = setup.runtime().file("mossbright/") + InstanceChannelName;
    for (const auto& [name, signal] : ends) {
        SCOPED_TRACE(name);
        ScratchDir home;
        ProgramProcess program = setup.Start({{"HOME", home.path()}});
        const unsigned long window = x.WaitForWindow("Mossbright", program.pid(), 20s);
        ASSERT_NE(window, 0u);
        ASSERT_TRUE(FileExists(socket));
        if (signal) {
            program.Signal(signal);
        } else {
            x.SendDeleteWindow(window);
        }
        EXPECT_EQ(program.WaitForExit(10s), std::optional<int>(0));
        EXPECT_FALSE(FileExists(socket));
    }
}

// With too few descriptors left (ulimit -n 16) the start says so and ends
// with status 1, instead of an abort deep inside GLib.
TEST(InstanceGuardE2eTest, TooFewDescriptorsAreReported) {
    ProgramUnderTest setup;
    XDisplay x;
    ASSERT_TRUE(setup.Install({{ICQ, "101", "Taro"}}));
    ScratchDir home, output;
    const std::string log = output.file("program.log");
    ProgramProcess program("/usr/bin/prlimit", setup.ProgramEnvironment({{"HOME", home.path()}}),
                           {"--nofile=16:16", setup.executable()}, log);
    const unsigned long message = x.WaitForWindow("Mossbright", program.pid(), 20s);
    EXPECT_NE(message, 0u) << "no message window";
    if (message) x.SendDeleteWindow(message);
    EXPECT_EQ(program.WaitForExit(10s), std::optional<int>(1));
    EXPECT_NE(ReadFile(log).find("more files can be opened (ulimit -n)"), std::string::npos)
        << ReadFile(log);
}

/// The folder of the C library's converter modules, where this process
/// found CP932's; empty when it found none.
std::string ConverterModules() {
    iconv_t converter = iconv_open("UTF-8", "CP932");
    if (converter == reinterpret_cast<iconv_t>(-1)) return {};
    iconv_close(converter);
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        const size_t module = line.find("/CP932.so");
        const size_t path = line.find('/');
        if (module != std::string::npos) return line.substr(path, module - path);
    }
    return {};
}

// Without the C library's CP932 module (hidden by an empty file system in a
// mount namespace of the program's own) no contact could be read or saved
// as it is: the start says so and ends with status 1.
TEST(InstanceGuardE2eTest, WithoutTheCp932ModuleTheStartSaysWhy) {
    const std::string modules = ConverterModules();
    ASSERT_FALSE(modules.empty()) << "this process found no CP932 module";
    ScratchDir probe;
    const std::string mounted = CheckInChild([&]() -> std::string {
        const bool can = unshare(CLONE_NEWNS) == 0 &&
                         mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                         mount("tmpfs", probe.path().c_str(), "tmpfs", 0, "size=64k") == 0;
        return can ? "" : "no";
    });
    if (!mounted.empty()) GTEST_SKIP() << "hiding the modules needs the right to mount";
    ProgramUnderTest setup;
    XDisplay x;
    ASSERT_TRUE(setup.Install({{ICQ, "101", "Taro"}}));
    ScratchDir home, output;
    const std::string log = output.file("program.log");
    ProgramProcess program(
        "/usr/bin/unshare", setup.ProgramEnvironment({{"HOME", home.path()}}),
        {"--mount", "--propagation", "private", "/bin/sh", "-c",
         "mount -t tmpfs none \"$0\" && exec \"$@\"", modules, setup.executable()},
        log);
    const unsigned long message = x.WaitForWindow("Mossbright", program.pid(), 20s);
    EXPECT_NE(message, 0u) << "no message window";
    if (message) x.SendDeleteWindow(message);
    EXPECT_EQ(program.WaitForExit(10s), std::optional<int>(1));
    EXPECT_NE(ReadFile(log).find("mossbright: iconv cannot convert CP932 to UTF-8; not starting"),
              std::string::npos)
        << ReadFile(log);
}

}  // namespace
}  // namespace mossbright::test
