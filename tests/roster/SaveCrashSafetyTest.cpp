// Saving the settings file must never leave it damaged: whatever stops a save
// (the process killed at any moment, a write cut short by the file size
// limit, a full disk, a name planted where the temporary file goes), "mb.inf"
// holds exactly the old bytes or exactly the new ones, and the next
// successful save leaves nothing else beside it.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "roster/Roster.h"
#include "roster/SettingsFile.h"
#include "support/TestFiles.h"

namespace mossbright {
namespace {

using test::FileExists;
using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

using Tables = std::array<ContactTable, NetworkCount>;

/// A small roster: the file before the save.
Tables OldRoster() {
    Tables tables{};
    tables[ICQ].Count = 1;
    tables[ICQ].Num[0] = "101";
    tables[ICQ].Name[0] = "Taro";
    return tables;
}

/// Every slot of every network taken, with long Japanese names, so that the
/// new file spans several pages and several writes' worth of bytes.
Tables NewRoster() {
    Tables tables{};
    for (ContactTable& table : tables) {
        table.Count = SlotCount;
        for (int i = 0; i < SlotCount; ++i) {
            table.Num[i] = std::to_string(100000 + i);
            table.Name[i] = "山田太郎ハナコ" + std::string(80, 'x') + std::to_string(i);
        }
    }
    return tables;
}

/// The bytes a save of `tables` writes, taken from a save elsewhere.
std::string SavedBytes(const Tables& tables) {
    ScratchDir elsewhere;
    Roster = tables;
    EXPECT_TRUE(SaveSettingsIn(elsewhere.path()).ok());
    ClearRoster();
    return ReadFile(elsewhere.file("mb.inf"));
}

std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

/// Whether process `pid` has a file in `dir` open: a save is under way.
bool HasFileOpenIn(pid_t pid, const std::string& dir) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(fds)) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (!error && target.starts_with(dir + "/")) return true;
    }
    return false;
}

class SaveCrashSafetyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ClearRoster();
        oldBytes = SavedBytes(OldRoster());
        newBytes = SavedBytes(NewRoster());
        ASSERT_NE(oldBytes, newBytes);
        ASSERT_GT(newBytes.size(), 3 * 4096u);
    }
    void TearDown() override { ClearRoster(); }

    /// Saves `tables` in this process; it must succeed and leave "mb.inf"
    /// alone in the directory, holding `bytes`.
    void SaveCleanly(const Tables& tables, const std::string& bytes, const std::string& what) {
        Roster = tables;
        EXPECT_TRUE(SaveSettingsIn(dir.path()).ok()) << what;
        EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"mb.inf"}) << what;
        EXPECT_TRUE(ReadFile(dir.file("mb.inf")) == bytes) << what;
    }

    bool OldOrNew() const {
        std::string bytes = ReadFile(dir.file("mb.inf"));
        return bytes == oldBytes || bytes == newBytes;
    }

    ScratchDir dir;
    std::string oldBytes;
    std::string newBytes;
};

/// A child saves the new and the old roster one after another without end
/// and is killed with SIGKILL after a delay that sweeps from nothing to a few
/// saves' time, so that the kills fall on every step of a save: writing,
/// syncing, renaming and between saves.
TEST_F(SaveCrashSafetyTest, KilledAnywhereInASaveLeavesTheOldOrTheNewFile) {
    SaveCleanly(OldRoster(), oldBytes, "first save");
    auto start = std::chrono::steady_clock::now();
    Roster = NewRoster();
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(SaveSettingsIn(dir.path()).ok());
    const auto saveTime = (std::chrono::steady_clock::now() - start) / 5;
    SaveCleanly(OldRoster(), oldBytes, "after timing");

    const int kills = 300;
    int midSave = 0, foundOld = 0, foundNew = 0;
    for (int k = 0; k < kills; ++k) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            const Tables tables[2] = {NewRoster(), OldRoster()};
            char byte = 1;
            if (write(ready[1], &byte, 1) != 1) _exit(1);
            for (int n = 0;; n ^= 1) {
                Roster = tables[n];
                (void)SaveSettingsIn(dir.path());
            }
        }
        close(ready[1]);
        char byte;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        close(ready[0]);
        std::this_thread::sleep_for(saveTime * (k % 60) / 20);
        // Stopped first, so that what it was doing can be seen at the kill.
        int status = 0;
        kill(child, SIGSTOP);
        ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
        midSave += HasFileOpenIn(child, dir.path());
        kill(child, SIGKILL);
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "kill " << k;

        const std::string bytes = ReadFile(dir.file("mb.inf"));
        ASSERT_TRUE(bytes == oldBytes || bytes == newBytes)
            << "kill " << k << ": mb.inf holds " << bytes.size() << " bytes that are neither";
        foundOld += bytes == oldBytes;
        foundNew += bytes == newBytes;
        SaveCleanly(OldRoster(), oldBytes, "save after kill " + std::to_string(k));
        if (HasFailure()) return;
    }
    std::printf("%d kills: %d in the middle of a save, %d left the old file, %d the new one\n",
                kills, midSave, foundOld, foundNew);
    RecordProperty("kills", kills);
    RecordProperty("killsMidSave", midSave);
    // Without these the sweep would not have reached the moments that matter.
    EXPECT_GT(midSave, 0) << "no kill fell in the middle of a save";
    EXPECT_GT(foundOld, 0);
    EXPECT_GT(foundNew, 0);
}

/// The file size limit cuts the write of the temporary file at every length
/// from nothing to just short of the whole, with SIGXFSZ ignored (the write
/// fails and the save must say so) and with its default action (the process
/// dies in the middle of the write).
TEST_F(SaveCrashSafetyTest, WriteCutShortAtAnyLengthLeavesTheOldOrTheNewFile) {
    const rlim_t size = newBytes.size();
    const rlim_t limits[] = {0, 1, 26, 4095, 4096, 4097, size / 2, size - 1, size, size + 1};
    for (bool ignoreSignal : {true, false}) {
        for (rlim_t limit : limits) {
            const std::string what = "limit " + std::to_string(limit) +
                                     (ignoreSignal ? ", SIGXFSZ ignored" : ", SIGXFSZ kills");
            WriteFile(dir.file("mb.inf"), oldBytes);
            int status = test::RunInChild([&] {
                if (ignoreSignal) signal(SIGXFSZ, SIG_IGN);
                struct rlimit fileSize = {limit, limit};
                if (setrlimit(RLIMIT_FSIZE, &fileSize) != 0) return 2;
                Roster = NewRoster();
                return SaveSettingsIn(dir.path()).ok() ? 0 : 1;
            });
            const bool fits = limit >= size;
            if (fits) {
                EXPECT_EQ(status, 0) << what;
            } else {
                EXPECT_EQ(status, ignoreSignal ? 1 : 128 + SIGXFSZ) << what;
            }
            EXPECT_TRUE(ReadFile(dir.file("mb.inf")) == (fits ? newBytes : oldBytes)) << what;
            if (ignoreSignal) {
                EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"mb.inf"}) << what;
            }
            SaveCleanly(OldRoster(), oldBytes, "next save, " + what);
        }
    }
}

/// A full disk: a small file system of its own, mounted in a child's private
/// mount namespace, filled up to leave no room, one page or two pages, fewer
/// than the new file needs. Needs the right to mount (root, as in CI).
TEST_F(SaveCrashSafetyTest, FullDiskLeavesTheOldFile) {
    const std::string mountPoint = dir.file("small");
    ASSERT_EQ(mkdir(mountPoint.c_str(), 0700), 0);
    int status = test::RunInChild([&]() -> int {
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0) {
            return 77;
        }
        auto fail = [](const char* what) {
            std::fprintf(stderr, "full disk: %s\n", what);
            return 1;
        };
        const std::string settings = mountPoint + "/mb.inf";
        const std::string filler = mountPoint + "/filler";
        for (int room : {0, 4096, 8192}) {
            {
                std::ofstream(settings, std::ios::binary) << oldBytes;
                std::ofstream fill(filler, std::ios::binary | std::ios::trunc);
                const std::string block(4096, 'f');
                while (fill.write(block.data(), block.size())) fill.flush();
            }
            std::filesystem::resize_file(filler, std::filesystem::file_size(filler) - room);
            Roster = NewRoster();
            FileResult result = SaveSettingsIn(mountPoint);
            if (result.ok()) return fail("save reported success on a full disk");
            if (result.reason.empty()) return fail("no reason given");
            if (ReadFile(settings) != oldBytes) return fail("mb.inf is not the old file");
            if (Names(mountPoint) != std::vector<std::string>{"filler", "mb.inf"}) {
                return fail("temporary file left");
            }
        }
        std::filesystem::remove(filler);
        if (!SaveSettingsIn(mountPoint).ok()) return fail("save with room failed");
        if (ReadFile(settings) != newBytes) return fail("mb.inf is not the new file");
        if (Names(mountPoint) != std::vector<std::string>{"mb.inf"}) return fail("stray file");
        return 0;
    });
    if (status == 77) GTEST_SKIP() << "cannot mount a small file system here";
    EXPECT_EQ(status, 0) << "see the child's message above";
}

/// Names planted where the temporary file goes, pointing at a file outside:
/// the outside file must keep its bytes, and "mb.inf" stays whole.
TEST_F(SaveCrashSafetyTest, NamePlantedAsTheTemporaryFileIsNotWrittenThrough) {
    ScratchDir outside;
    const std::string victim = outside.file("victim");
    const std::string victimBytes = "not to be touched\n";
    struct Case {
        const char* what;
        bool victimExists;
        std::function<void()> plant;
    };
    const Case cases[] = {
        {"a symbolic link to a file outside", true,
         [&] { std::filesystem::create_symlink(victim, dir.file("mb.inf.tmp")); }},
        {"a dangling symbolic link", false,
         [&] { std::filesystem::create_symlink(victim, dir.file("mb.inf.tmp")); }},
        {"a hard link to a file outside", true,
         [&] { std::filesystem::create_hard_link(victim, dir.file("mb.inf.tmp")); }},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(victim);
        if (c.victimExists) WriteFile(victim, victimBytes);
        WriteFile(dir.file("mb.inf"), oldBytes);
        c.plant();
        Roster = NewRoster();
        (void)SaveSettingsIn(dir.path());
        EXPECT_TRUE(OldOrNew()) << c.what;
        if (c.victimExists) {
            EXPECT_EQ(ReadFile(victim), victimBytes) << c.what;
        } else {
            EXPECT_FALSE(FileExists(victim)) << c.what << ": the link was followed";
        }
        SaveCleanly(NewRoster(), newBytes, std::string("next save, ") + c.what);
    }
}

/// Two programs saving the same file at once (two instances, another login
/// on the same program directory): each save is whole or not made, none
/// fails because of the other, and a reader only ever sees one of the two
/// complete files.
TEST_F(SaveCrashSafetyTest, TwoSaversAtOnceLeaveAWholeFileAndNeverFail) {
    WriteFile(dir.file("mb.inf"), oldBytes);
    const int saves = 400;
    pid_t savers[2];
    for (int n = 0; n < 2; ++n) {
        savers[n] = fork();
        ASSERT_GE(savers[n], 0);
        if (savers[n] == 0) {
            Roster = n == 0 ? OldRoster() : NewRoster();
            int failures = 0;
            for (int i = 0; i < saves; ++i) failures += !SaveSettingsIn(dir.path()).ok();
            _exit(std::min(failures, 100));
        }
    }
    int reads = 0, wrongReads = 0, running = 2;
    int status[2] = {-1, -1};
    while (running > 0) {
        const std::string bytes = ReadFile(dir.file("mb.inf"));
        ++reads;
        wrongReads += bytes != oldBytes && bytes != newBytes;
        for (int n = 0; n < 2; ++n) {
            if (status[n] == -1 && waitpid(savers[n], &status[n], WNOHANG) == savers[n]) --running;
        }
    }
    for (int n = 0; n < 2; ++n) {
        ASSERT_TRUE(WIFEXITED(status[n]));
        EXPECT_EQ(WEXITSTATUS(status[n]), 0) << "saver " << n << " saw failed saves";
    }
    EXPECT_EQ(wrongReads, 0) << "of " << reads << " reads";
    EXPECT_TRUE(OldOrNew());
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"mb.inf"});
}

/// Replacing the file through a new one must not widen who may change it: a
/// new file gets what the umask allows, a replacement the old file's mode.
TEST_F(SaveCrashSafetyTest, SavedFileIsNotOpenToOthers) {
    const mode_t umaskBefore = umask(022);
    Roster = OldRoster();
    ASSERT_TRUE(SaveSettingsIn(dir.path()).ok());
    struct stat info;
    ASSERT_EQ(stat(dir.file("mb.inf").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    ASSERT_EQ(chmod(dir.file("mb.inf").c_str(), 0600), 0);
    ASSERT_TRUE(SaveSettingsIn(dir.path()).ok());
    ASSERT_EQ(stat(dir.file("mb.inf").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    umask(umaskBefore);
}

}  // namespace
}  // namespace mossbright
