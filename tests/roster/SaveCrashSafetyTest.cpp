// Saving the settings file must never leave it damaged: whatever stops a save
// (the process killed at any moment, a write cut short by the file size
// limit, a full disk, a name planted where the temporary file goes), "mb.inf"
// holds exactly the old bytes or exactly the new ones, and the next
// successful save leaves nothing else beside it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/system/FileIo.h"
#include "roster/Roster.h"
#include "roster/SettingsFile.h"
#include "support/FailingSystemCall.h"
#include "support/PrintOutcome.h"
#include "support/TestFiles.h"
#include "support/TracedChild.h"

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

/// Makes this process's file system refuse unnamed files (open with
/// O_TMPFILE answers EOPNOTSUPP, as on NFS or FUSE), so that a save takes
/// the way of a file made with a name. Checks that the refusal holds.
bool RefuseUnnamedFiles(const std::string& dir) {
    if (!test::FailSystemCall(SYS_openat, EOPNOTSUPP, 2, O_TMPFILE & ~O_DIRECTORY)) return false;
    const int fd = open(dir.c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (fd >= 0) close(fd);
    return fd < 0 && errno == EOPNOTSUPP;
}

/// The two ways a save makes its temporary file.
enum class Creation { Unnamed, Named };

const char* Describe(Creation creation) {
    return creation == Creation::Unnamed ? "unnamed files" : "no unnamed files";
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

/// A child saves the new roster over the old and then the old over the new,
/// traced, and is killed with SIGKILL just before one of its system calls,
/// each in turn, so that the kills fall on every step of both saves
/// (writing, syncing, renaming and between the two), the same steps at any
/// load. A write cut short inside the kernel is the file size limit's test.
TEST_F(SaveCrashSafetyTest, KilledAnywhereInASaveLeavesTheOldOrTheNewFile) {
    SaveCleanly(OldRoster(), oldBytes, "first save");
    const Tables tables[2] = {NewRoster(), OldRoster()};
    const auto saveBoth = [&] {
        for (const Tables& saved : tables) {
            Roster = saved;
            (void)SaveSettingsIn(dir.path());
        }
    };
    int calls = 0;
    {
        test::TracedChild whole(saveBoth);
        if (!whole.traced()) GTEST_SKIP() << "cannot trace a child here";
        calls = whole.RunToEnd();
        ASSERT_TRUE(WIFEXITED(whole.status()) && WEXITSTATUS(whole.status()) == 0);
    }
    ASSERT_TRUE(ReadFile(dir.file("mb.inf")) == oldBytes) << "the saves end with the old roster";
    ASSERT_GT(calls, 10) << "too few system calls seen";

    int midSave = 0, foundOld = 0, foundNew = 0;
    for (int call = 1; call <= calls; ++call) {
        const std::string at = "kill before call " + std::to_string(call);
        test::TracedChild child(saveBoth);
        ASSERT_TRUE(child.traced()) << at;
        // A child of a later fork may make a call or two fewer (its memory
        // grows at other moments): it then ends its saves whole.
        if (child.StopBeforeCall(call)) {
            midSave += HasFileOpenIn(child.pid(), dir.path());
            ASSERT_TRUE(child.Kill()) << at;
        } else {
            ASSERT_TRUE(WIFEXITED(child.status()) && WEXITSTATUS(child.status()) == 0) << at;
        }

        const std::string bytes = ReadFile(dir.file("mb.inf"));
        ASSERT_TRUE(bytes == oldBytes || bytes == newBytes)
            << at << ": mb.inf holds " << bytes.size() << " bytes that are neither";
        foundOld += bytes == oldBytes;
        foundNew += bytes == newBytes;
        SaveCleanly(OldRoster(), oldBytes, "save after " + at);
        if (HasFailure()) return;
    }
    std::printf("%d kills: %d in the middle of a save, %d left the old file, %d the new one\n",
                calls, midSave, foundOld, foundNew);
    RecordProperty("kills", calls);
    RecordProperty("killsMidSave", midSave);
    // Without these the kills would not have reached the moments that matter.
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
    const std::string cannotMount = "cannot mount a small file system here";
    const std::string failure = test::CheckInChild([&]() -> std::string {
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0) {
            return cannotMount;
        }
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
            const FileOutcome result = SaveSettingsIn(mountPoint);
            if (result.ok()) return "save reported success on a full disk";
            if (result != SystemFailure(ENOSPC, settings)) return "reported " + ProblemLine(result);
            if (ReadFile(settings) != oldBytes) return "mb.inf is not the old file";
            if (Names(mountPoint) != std::vector<std::string>{"filler", "mb.inf"}) {
                return "temporary file left";
            }
        }
        std::filesystem::remove(filler);
        if (!SaveSettingsIn(mountPoint).ok()) return "save with room failed";
        if (ReadFile(settings) != newBytes) return "mb.inf is not the new file";
        if (Names(mountPoint) != std::vector<std::string>{"mb.inf"}) return "stray file";
        return "";
    });
    if (failure == cannotMount) GTEST_SKIP() << cannotMount;
    EXPECT_EQ(failure, "") << "full disk";
}

/// Names planted where a temporary file goes or went, pointing at a file
/// outside: the outside file must keep its bytes, nothing is created through
/// a link, "mb.inf" stays whole, and the planted name, which is not the
/// save's, stays as it was.
TEST_F(SaveCrashSafetyTest, NamePlantedAsTheTemporaryFileIsNotWrittenThrough) {
    ScratchDir outside;
    const std::string victim = outside.file("victim");
    const std::string victimBytes = "not to be touched\n";
    struct Case {
        const char* what;
        bool victimExists;
        std::function<std::string()> plant;  // returns the planted name
    };
    const auto victimsName = [&] {
        struct stat info {};
        EXPECT_EQ(stat(victim.c_str(), &info), 0);
        return ".mossbright-save-" + std::to_string(info.st_ino);
    };
    const Case cases[] = {
        // "mb.inf.tmp" is the fixed name earlier versions used.
        {"a symbolic link to a file outside", true,
         [&] {
             std::filesystem::create_symlink(victim, dir.file("mb.inf.tmp"));
             return "mb.inf.tmp";
         }},
        {"a dangling symbolic link", false,
         [&] {
             std::filesystem::create_symlink(victim, dir.file("mb.inf.tmp"));
             return "mb.inf.tmp";
         }},
        {"a hard link to a file outside", true,
         [&] {
             std::filesystem::create_hard_link(victim, dir.file("mb.inf.tmp"));
             return "mb.inf.tmp";
         }},
        {"a hard link to a file outside, named for the file's inode", true,
         [&] {
             const std::string name = victimsName();
             std::filesystem::create_hard_link(victim, dir.file(name));
             return name;
         }},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(victim);
        if (c.victimExists) WriteFile(victim, victimBytes);
        WriteFile(dir.file("mb.inf"), oldBytes);
        const std::string planted = c.plant();
        const std::string before = test::NodeSnapshot(dir.file(planted));
        Roster = NewRoster();
        EXPECT_TRUE(SaveSettingsIn(dir.path()).ok()) << c.what;
        EXPECT_TRUE(ReadFile(dir.file("mb.inf")) == newBytes) << c.what;
        if (c.victimExists) {
            EXPECT_EQ(ReadFile(victim), victimBytes) << c.what;
        } else {
            EXPECT_FALSE(FileExists(victim)) << c.what << ": the link was followed";
        }
        std::vector<std::string> names = {planted, "mb.inf"};
        std::sort(names.begin(), names.end());
        EXPECT_EQ(Names(dir.path()), names) << c.what;
        EXPECT_EQ(test::NodeSnapshot(dir.file(planted)), before) << c.what;
        std::filesystem::remove(dir.file(planted));
        SaveCleanly(NewRoster(), newBytes, std::string("next save, ") + c.what);
    }
}

/// Two programs saving the same file at once (two instances, another login
/// on the same program directory): each save is whole or not made, none
/// fails because of the other, and a reader only ever sees one of the two
/// complete files. Both with unnamed temporary files and on a file system
/// without them, where each save's file has a name from the start.
TEST_F(SaveCrashSafetyTest, TwoSaversAtOnceLeaveAWholeFileAndNeverFail) {
    for (Creation creation : {Creation::Unnamed, Creation::Named}) {
        SCOPED_TRACE(Describe(creation));
        WriteFile(dir.file("mb.inf"), oldBytes);
        const int saves = 400;
        pid_t savers[2];
        for (int n = 0; n < 2; ++n) {
            savers[n] = fork();
            ASSERT_GE(savers[n], 0);
            if (savers[n] == 0) {
                if (creation == Creation::Named && !RefuseUnnamedFiles(dir.path())) _exit(101);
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
                if (status[n] == -1 && waitpid(savers[n], &status[n], WNOHANG) == savers[n])
                    --running;
            }
        }
        for (int n = 0; n < 2; ++n) {
            ASSERT_TRUE(WIFEXITED(status[n]));
            EXPECT_EQ(WEXITSTATUS(status[n]), 0)
                << "saver " << n << " saw failed saves (101: unnamed files not refused)";
        }
        EXPECT_EQ(wrongReads, 0) << "of " << reads << " reads";
        EXPECT_TRUE(OldOrNew());
        EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"mb.inf"});
    }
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

/// The settings file kept in a folder of the user's through a link: the
/// save's temporary files go beside it, among the user's own files. A save
/// removes only what a killed save left there (a regular file named for its
/// own inode, without another name, that no running save holds); every
/// other file, whatever its name, stays as it was, and so does what a link
/// leads to.
TEST_F(SaveCrashSafetyTest, ASaveRemovesOnlyWhatAKilledSaveLeft) {
    for (Creation creation : {Creation::Unnamed, Creation::Named}) {
        const std::string what = Describe(creation);
        ScratchDir dotfiles, outside;
        const std::string target = dotfiles.file("mossbright.ini");
        const std::string victim = outside.file("victim");
        WriteFile(victim, "outside\n");
        std::filesystem::remove(dir.file("mb.inf"));
        std::filesystem::create_symlink(target, dir.file("mb.inf"));
        WriteFile(target, oldBytes);

        // Renames what stands at `name` to the name a save gives its file.
        const auto nameForItsInode = [&](const std::string& name) {
            struct stat info {};
            EXPECT_EQ(lstat(dotfiles.file(name).c_str(), &info), 0);
            const std::string named = ".mossbright-save-" + std::to_string(info.st_ino);
            std::filesystem::rename(dotfiles.file(name), dotfiles.file(named));
            return named;
        };
        std::vector<std::string> kept = {"mossbright.ini"};
        // The user's own files under names earlier versions made or removed.
        WriteFile(dotfiles.file("mossbright.ini.tmp"), "mine\n");
        WriteFile(dotfiles.file("mossbright.ini.tmp-old"), "mine too\n");
        std::filesystem::create_symlink(victim,
                                        dotfiles.file("mossbright.ini.tmp-0123456789abcdef"));
        kept.insert(kept.end(), {"mossbright.ini.tmp", "mossbright.ini.tmp-old",
                                 "mossbright.ini.tmp-0123456789abcdef"});
        // The save's own name on something no save made or left.
        WriteFile(dotfiles.file(".mossbright-save-1"), "not its inode\n");
        WriteFile(dotfiles.file("padded"), "its number with a leading zero\n");
        const std::string padded = nameForItsInode("padded");
        std::filesystem::rename(dotfiles.file(padded),
                                dotfiles.file(".mossbright-save-0" + padded.substr(17)));
        WriteFile(dotfiles.file("two names"), "a file with another name\n");
        const std::string twoNames = nameForItsInode("two names");
        std::filesystem::create_hard_link(dotfiles.file(twoNames), dotfiles.file("other name"));
        std::filesystem::create_symlink(victim, dotfiles.file("link"));
        const std::string link = nameForItsInode("link");
        std::filesystem::create_directory(dotfiles.file("directory"));
        const std::string directory = nameForItsInode("directory");
        // A save's file that its save still holds.
        WriteFile(dotfiles.file("held"), "a running save's\n");
        const std::string held = nameForItsInode("held");
        Descriptor holder(open(dotfiles.file(held).c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_EQ(flock(holder.get(), LOCK_EX), 0);
        kept.insert(kept.end(), {".mossbright-save-1", ".mossbright-save-0" + padded.substr(17),
                                 twoNames, "other name", link, directory, held});
        // What a killed save left: the one to go.
        WriteFile(dotfiles.file("stale"), "a killed save's\n");
        const std::string stale = nameForItsInode("stale");

        std::sort(kept.begin(), kept.end());
        std::vector<std::string> snapshots;
        for (const std::string& name : kept) {
            if (name != "mossbright.ini")
                snapshots.push_back(test::NodeSnapshot(dotfiles.file(name)));
        }
        const int status = test::RunInChild([&] {
            if (creation == Creation::Named && !RefuseUnnamedFiles(dotfiles.path())) return 2;
            Roster = NewRoster();
            return SaveSettingsIn(dir.path()).ok() ? 0 : 1;
        });
        ASSERT_EQ(status, 0) << what << " (1: the save failed, 2: unnamed files not refused)";
        EXPECT_TRUE(ReadFile(target) == newBytes) << what;
        EXPECT_EQ(std::filesystem::read_symlink(dir.file("mb.inf")).string(), target) << what;
        EXPECT_FALSE(FileExists(dotfiles.file(stale))) << what << ": the killed save's file stayed";
        EXPECT_EQ(Names(dotfiles.path()), kept) << what;
        size_t i = 0;
        for (const std::string& name : kept) {
            if (name != "mossbright.ini") {
                EXPECT_EQ(test::NodeSnapshot(dotfiles.file(name)), snapshots[i++])
                    << what << ": " << name;
            }
        }
        EXPECT_EQ(ReadFile(victim), "outside\n") << what;
    }
}

/// A file system that cannot change modes (FUSE, where fchmod answers
/// ENOSYS or EOPNOTSUPP): every save goes on while the new file has the old
/// one's mode already. Where the mode would have to change, the file is not
/// replaced, since the new one would be open to more than the old.
TEST_F(SaveCrashSafetyTest, AFileSystemWithoutChmodSavesWhileTheModeNeedsNoChange) {
    const std::string cannotFilter = "cannot install a system call filter here";
    for (int error : {ENOSYS, EOPNOTSUPP}) {
        for (mode_t mode : {0644, 0600}) {
            const bool same = mode == 0644;  // what umask 022 leaves of a new file's 0666
            const std::string what = ErrorText(error) + ", mode 0" + (same ? "644" : "600");
            WriteFile(dir.file("mb.inf"), oldBytes);
            ASSERT_EQ(chmod(dir.file("mb.inf").c_str(), mode), 0);
            const std::string failure = test::CheckInChild([&]() -> std::string {
                umask(022);
                if (!test::FailSystemCall(SYS_fchmod, error)) return cannotFilter;
                Descriptor probe(open(dir.file("mb.inf").c_str(), O_RDONLY | O_CLOEXEC));
                if (fchmod(probe.get(), mode) == 0 || errno != error) return "fchmod still works";
                // Every save, not only the first, which creates no file.
                for (int i = 0; i < 3; ++i) {
                    Roster = i % 2 == 0 ? NewRoster() : OldRoster();
                    const FileOutcome result = SaveSettingsIn(dir.path());
                    const std::string save = "save " + std::to_string(i + 1);
                    if (same && !result.ok()) return save + " failed: " + result.Text();
                    if (!same && result.ok()) return save + " replaced the file with another mode";
                    if (!same && result != SystemFailure(error, dir.file("mb.inf")))
                        return "reason " + result.Text();
                }
                return "";
            });
            if (failure == cannotFilter) GTEST_SKIP() << cannotFilter;
            EXPECT_EQ(failure, "") << what;
            EXPECT_TRUE(ReadFile(dir.file("mb.inf")) == (same ? newBytes : oldBytes)) << what;
            struct stat info;
            ASSERT_EQ(stat(dir.file("mb.inf").c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, mode) << what;
            EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"mb.inf"}) << what;
        }
    }
}

/// A disk that cannot keep the new file's bytes says so only when they are
/// flushed: the save must ask, fail with the reason, and leave the old file
/// in place rather than a name for bytes that may never reach the disk.
TEST_F(SaveCrashSafetyTest, AFailedFlushFailsTheSaveAndKeepsTheOldFile) {
    const std::string cannotFilter = "cannot install a system call filter here";
    WriteFile(dir.file("mb.inf"), oldBytes);
    const std::string failure = test::CheckInChild([&]() -> std::string {
        if (!test::FailSystemCall(SYS_fsync, EIO)) return cannotFilter;
        Roster = NewRoster();
        const FileOutcome result = SaveSettingsIn(dir.path());
        if (result != SystemFailure(EIO, dir.file("mb.inf"))) {
            return "the save gave " + (result.ok() ? "success" : ProblemLine(result));
        }
        return "";
    });
    if (failure == cannotFilter) GTEST_SKIP() << cannotFilter;
    EXPECT_EQ(failure, "");
    EXPECT_TRUE(ReadFile(dir.file("mb.inf")) == oldBytes);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"mb.inf"});
}

}  // namespace
}  // namespace mossbright
