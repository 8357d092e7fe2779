/*
 * Checks where the private directory is placed, which existing directories are accepted or
 * repaired, and what the held descriptor refers to once the name has changed. The fixture unsets
 * XDG_RUNTIME_DIR and TMPDIR, and the tests set what they need before they ask for a path or build
 * a PrivateDirectory. Cases with a directory of another user run only as root, since giving a
 * directory away needs it. Where the process itself must become that user, it does so in a child,
 * because the change cannot be undone.
 */
#include "platform/system/PrivateDirectory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "pages/PagesTestSupport.h"

namespace mossbright {
namespace {

using test::ModeOf;
using test::RunInChild;
using test::ScopedEnv;
using test::ScratchDir;
using test::WriteFile;

// Used as user and group id alike. chown, setuid and setgid take plain numbers, so no account with
// this id has to exist.
constexpr uid_t OtherUser = 12345;

// The mode is set last and by chmod, because the umask takes bits away from the mode given to
// mkdir: with umask 022, asking mkdir for 0777 would give 0755.
void MakeDir(const std::string& path, int mode, uid_t owner) {
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    ASSERT_EQ(chown(path.c_str(), owner, owner), 0);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

class PrivateDirectoryTest : public ::testing::Test {
  protected:
    ScratchDir root;  // made before the variables change: it reads TMPDIR
    ScopedEnv runtime{"XDG_RUNTIME_DIR", std::nullopt};
    ScopedEnv temp{"TMPDIR", std::nullopt};
    const std::string uid = std::to_string(getuid());
};

// XDG_RUNTIME_DIR counts only as an absolute path to a directory of the
// user's own that nobody else may enter; otherwise the temporary directory.
TEST_F(PrivateDirectoryTest, PathFollowsTheXdgRule) {
    const std::string own = root.file("own");
    MakeDir(own, 0700, getuid());
    const std::string open = root.file("open");
    MakeDir(open, 0755, getuid());
    struct Case {
        std::optional<std::string> runtime, tmpdir;
        std::string expected;
    };
    // A trailing slash in either variable is not doubled in the result, and a relative TMPDIR
    // counts as unset, so "tmp" leads to /tmp. The fallback name carries the user id because the
    // temporary directory is shared: user 1000 gets /var/tmp/mossbright-1000/.
    const Case cases[] = {
        {own, "/var/tmp", own + "/mossbright/"},
        {own + "/", std::nullopt, own + "/mossbright/"},
        {open, "/var/tmp", "/var/tmp/mossbright-" + uid + "/"},
        {"/etc/passwd", "/var/tmp", "/var/tmp/mossbright-" + uid + "/"},
        {root.file("missing"), "/var/tmp", "/var/tmp/mossbright-" + uid + "/"},
        {"run/user/7", "/var/tmp", "/var/tmp/mossbright-" + uid + "/"},
        {"", "/var/tmp/", "/var/tmp/mossbright-" + uid + "/"},
        {std::nullopt, std::nullopt, "/tmp/mossbright-" + uid + "/"},
        {std::nullopt, "tmp", "/tmp/mossbright-" + uid + "/"},
    };
    for (const Case& c : cases) {
        runtime.Set(c.runtime);
        temp.Set(c.tmpdir);
        EXPECT_EQ(PrivateDirectoryPath(), c.expected) << c.runtime.value_or("(unset)");
    }
    // The mode is the accepted 0700, so only the owner can be the reason for falling back.
    if (geteuid() == 0) {
        const std::string others = root.file("others");
        MakeDir(others, 0700, OtherUser);
        runtime.Set(others);
        temp.Set("/var/tmp");
        EXPECT_EQ(PrivateDirectoryPath(), "/var/tmp/mossbright-" + uid + "/");
    }
}

// In the temporary directory, a parent anyone may write to lets anyone take
// the name first, unless it is sticky.
TEST_F(PrivateDirectoryTest, TheParentMustKeepOthersFromTakingTheName) {
    struct Case {
        const char* name;
        int mode;
        uid_t owner;
        bool accepted;
    };
    // Write access for the group alone is already too much. Another user's 0755 parent is refused
    // although its mode lets only the owner write, since that owner is not this user.
    const Case cases[] = {
        {"own, closed", 0700, getuid(), true},
        {"own, readable by all", 0755, getuid(), true},
        {"own, writable by all", 0777, getuid(), false},
        {"own, writable by the group", 0770, getuid(), false},
        {"own, writable by all but sticky", 01777, getuid(), true},
        {"another user's, sticky", 01777, OtherUser, true},
        {"another user's", 0755, OtherUser, false},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.owner != getuid() && geteuid() != 0) continue;
        const std::string parent = root.file("parent" + std::to_string(index++));
        MakeDir(parent, c.mode, c.owner);
        // XDG_RUNTIME_DIR is still unset here, so this parent decides the place.
        temp.Set(parent);
        PrivateDirectory directory;
        EXPECT_EQ(directory.valid(), c.accepted) << directory.outcome().Text();
        EXPECT_EQ(directory.outcome().kind(),
                  c.accepted ? FileFailure::Ok : FileFailure::ParentOpenToOthers);
        // A refused parent must also be left empty: the check comes before anything is made in it.
        EXPECT_EQ(test::FileExists(parent + "/mossbright-" + uid), c.accepted);
    }
}

TEST_F(PrivateDirectoryTest, HoldsOnlyARealDirectoryOfTheUsersOwn) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give a directory to another user";
    runtime.Set(root.path());
    const std::string dir = root.file("mossbright");
    const std::string target = root.file("target");
    using Make = std::function<void()>;
    struct Case {
        const char* name;
        Make make;
        bool accepted;
        int dirMode;     // afterwards, -1 when it is no directory
        int targetMode;  // of the link target afterwards, -1 when there is none
    };
    // A directory of the user's own is brought to 0700, whether it was too open or closed even to
    // its owner. What is refused keeps its mode: 0777 on the link's target and on the other user's
    // directory shows that no chmod reached them, through the link or directly.
    const Case cases[] = {
        {"missing", [] {}, true, 0700, -1},
        {"own, open to all", [&] { MakeDir(dir, 0777, getuid()); }, true, 0700, -1},
        {"own, no access at all", [&] { MakeDir(dir, 0, getuid()); }, true, 0700, -1},
        {"link to an own directory",
         [&] {
             MakeDir(target, 0777, getuid());
             ASSERT_EQ(symlink(target.c_str(), dir.c_str()), 0);
         },
         false, -1, 0777},
        {"another user's", [&] { MakeDir(dir, 0700, OtherUser); }, false, 0700, -1},
        {"another user's, open to all", [&] { MakeDir(dir, 0777, OtherUser); }, false, 0777, -1},
        {"a file", [&] { WriteFile(dir, "x"); }, false, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all deletes a link itself and not what it points to, so the target of the link
        // row needs a removal of its own.
        std::filesystem::remove_all(dir);
        std::filesystem::remove_all(target);
        c.make();

        PrivateDirectory directory;

        EXPECT_EQ(directory.valid(), c.accepted);
        EXPECT_EQ(directory.path(), dir + "/");
        struct stat info;
        // lstat does not follow a link, so the link row counts as no directory even though its
        // target is one.
        ASSERT_EQ(lstat(dir.c_str(), &info), 0);
        EXPECT_EQ(S_ISDIR(info.st_mode), c.dirMode >= 0);
        if (c.dirMode >= 0) {
            EXPECT_EQ(ModeOf(dir), c.dirMode);
        }
        if (c.targetMode >= 0) {
            EXPECT_EQ(ModeOf(target), c.targetMode);
        }
    }
}

TEST_F(PrivateDirectoryTest, AnOrdinaryUserRepairsADirectoryItCannotRead) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
    // The child must be able to enter this parent, and to it the parent belongs to another user,
    // which is accepted only when sticky.
    ASSERT_EQ(chmod(root.path().c_str(), 01777), 0);
    const std::string mine = root.file("mossbright-" + std::to_string(OtherUser));
    // Root passes permission checks whatever the mode, so mode 0 is a real obstacle only for an
    // ordinary user.
    MakeDir(mine, 0, OtherUser);
    temp.Set(root.path());
    int status = RunInChild([&] {
        // The group goes first: after setuid the process is no longer root and could not change
        // its group.
        if (setgid(OtherUser) != 0 || setuid(OtherUser) != 0) return 10;
        if (!PrivateDirectory().valid()) return 11;
        if (ModeOf(mine) != 0700) return 12;
        return 0;
    });
    EXPECT_EQ(status, 0) << "10: setuid, 11: refused, 12: not repaired";
    // The same name made by root is not the other user's to take.
    std::filesystem::remove_all(mine);
    // The mode is right this time, which leaves the owner as the only ground for refusal.
    MakeDir(mine, 0700, 0);
    status = RunInChild([&] {
        if (setgid(OtherUser) != 0 || setuid(OtherUser) != 0) return 10;
        return PrivateDirectory().valid() ? 11 : 0;
    });
    EXPECT_EQ(status, 0) << "10: setuid, 11: root's directory accepted";
}

// The held descriptor reaches the directory that was checked, whatever
// later happens to its name; a restore remakes only what is gone and
// refuses what was planted.
TEST_F(PrivateDirectoryTest, TheHeldDirectoryIsNotItsPath) {
    runtime.Set(root.path());
    const std::string dir = root.file("mossbright");
    PrivateDirectory directory;
    ASSERT_TRUE(directory.valid());
    ASSERT_TRUE(directory.InPlace());
    struct stat held, now;
    ASSERT_EQ(fstat(directory.fd(), &held), 0);

    // Swapped for a link to elsewhere: the descriptor still holds the moved
    // directory, and a restore refuses the link but keeps holding it.
    const std::string moved = root.file("moved");
    const std::string elsewhere = root.file("elsewhere");
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    ASSERT_EQ(rename(dir.c_str(), moved.c_str()), 0);
    ASSERT_EQ(symlink(elsewhere.c_str(), dir.c_str()), 0);
    EXPECT_FALSE(directory.InPlace());
    ASSERT_EQ(fstat(directory.fd(), &now), 0);
    EXPECT_EQ(now.st_ino, held.st_ino);
    EXPECT_FALSE(directory.Restore());
    EXPECT_EQ(directory.outcome().kind(), FileFailure::NotPrivateDirectory);
    ASSERT_EQ(fstat(directory.fd(), &now), 0);
    EXPECT_EQ(now.st_ino, held.st_ino);

    // Deleted: made again, and the new one is held.
    ASSERT_EQ(unlink(dir.c_str()), 0);
    EXPECT_TRUE(directory.Restore());
    EXPECT_TRUE(directory.InPlace());
    EXPECT_EQ(ModeOf(dir), 0700);
    ASSERT_EQ(fstat(directory.fd(), &now), 0);
    // The inode numbers can be compared because the first directory still exists, so its number
    // cannot have been given to the new one.
    EXPECT_NE(now.st_ino, held.st_ino);
}

TEST_F(PrivateDirectoryTest, TheRunsDirectoryIsDecidedOnce) {
    const std::string later = root.file("later");
    // This directory does not exist yet, so the first decision falls back to TMPDIR.
    runtime.Set(later);
    temp.Set(root.path());
    // The decision is kept for the whole process, so one made earlier has to be dropped first. The
    // call at the end does the same for later tests, whose scratch directories differ.
    ForgetRunPrivateDirectory();
    const std::string first = RunPrivateDirectory().path();
    EXPECT_EQ(first, root.path() + "/mossbright-" + uid + "/");
    // From here on XDG_RUNTIME_DIR would be accepted, yet the answer must stay the same until it
    // is forgotten.
    ASSERT_EQ(mkdir(later.c_str(), 0700), 0);
    EXPECT_EQ(RunPrivateDirectory().path(), first);
    ForgetRunPrivateDirectory();
    EXPECT_EQ(RunPrivateDirectory().path(), later + "/mossbright/");
    ForgetRunPrivateDirectory();
}

}  // namespace
}  // namespace mossbright
