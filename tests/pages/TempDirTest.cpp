#include "pages/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "pages/PagesTestSupport.h"
#include "pages/StatusPages.h"
#include "platform/system/PrivateDirectory.h"
#include "platform/system/ProgramDirectory.h"

namespace mossbright {
namespace {

using test::CheckInChild;
using test::FileExists;
using test::ModeOf;
using test::WriteFile;

constexpr uid_t OtherUser = 12345;

class TempDirTest : public ::testing::Test {
  protected:
    test::PagesEnvironment env;
};

TEST_F(TempDirTest, PathComesFromTheRuntimeDirOrTheTemporaryDir) {
    const std::string uid = std::to_string(getuid());
    struct Case {
        std::optional<std::string> runtime, tmpdir;
        std::string expected;
    };
    const Case cases[] = {
        {"/run/user/7", "/var/tmp", "/run/user/7/mossbright/"},
        {"/run/user/7/", std::nullopt, "/run/user/7/mossbright/"},
        {"run/user/7", "/var/tmp", "/var/tmp/mossbright-" + uid + "/"},
        {"", "/var/tmp/", "/var/tmp/mossbright-" + uid + "/"},
        {std::nullopt, std::nullopt, "/tmp/mossbright-" + uid + "/"},
        {std::nullopt, "tmp", "/tmp/mossbright-" + uid + "/"},
    };
    for (const Case& c : cases) {
        env.SetRuntimeDir(c.runtime);
        env.SetTmpDir(c.tmpdir);
        EXPECT_EQ(PrivateDirectoryPath(), c.expected);
    }
}

TEST_F(TempDirTest, CreatesAPrivateDirectoryEndingInASlash) {
    UpdateTempDir();
    EXPECT_EQ(TempDir, env.PagesDir());
    EXPECT_EQ(ModeOf(env.PagesDir()), 0700);

    env.SetRuntimeDir(std::nullopt);
    env.SetTmpDir(env.root.path());
    UpdateTempDir();
    const std::string expected = env.root.path() + "/mossbright-" + std::to_string(getuid()) + "/";
    EXPECT_EQ(TempDir, expected);
    EXPECT_EQ(ModeOf(expected), 0700);
}

TEST_F(TempDirTest, AFailedAttemptKeepsTheLastGoodDirectory) {
    UpdateTempDir();
    ASSERT_EQ(TempDir, env.PagesDir());
    env.SetRuntimeDir(env.root.file("missing/parent"));
    UpdateTempDir();
    EXPECT_EQ(TempDir, env.PagesDir());
}

TEST_F(TempDirTest, WithoutAGoodDirectoryThePagesGoToTheCurrentDirectory) {
    env.SetRuntimeDir(env.root.file("missing/parent"));
    const std::string cwd = env.root.file("cwd");
    ASSERT_EQ(mkdir(cwd.c_str(), 0700), 0);
    const std::string failure = CheckInChild([&]() -> std::string {
        if (!SetCurrentDirectory(cwd)) return "cannot enter " + cwd;
        if (!WritePages().ok()) return "the pages were not written";
        if (!TempDir.empty()) return "TempDir is " + TempDir + ", not empty";
        for (const char* name : PageFileNames) {
            if (!FileExists(cwd + "/" + name)) return std::string(name) + " is missing";
        }
        DeletePages();
        for (const char* name : PageFileNames) {
            if (FileExists(cwd + "/" + name)) return std::string(name) + " is left";
        }
        return "";
    });
    EXPECT_EQ(failure, "");
}

TEST_F(TempDirTest, APathLongerThan254BytesInCp932IsRefused) {
    const std::string prefix = env.root.path() + "/";
    const std::string suffix = "/mossbright/";
    // Each "あ" takes three bytes in UTF-8 but two in CP932: only the CP932
    // length counts.
    std::string wide;
    for (int i = 0; i < 20; ++i) wide += "あ";
    struct Case {
        std::string lead;
        std::size_t cp932Length;  // of the lead
        bool accepted;
    };
    const Case cases[] = {{"", 0, true}, {"", 0, false}, {wide, 40, true}, {wide, 40, false}};
    for (const Case& c : cases) {
        std::size_t room = TempDirMaxBytes - prefix.size() - suffix.size() - c.cp932Length;
        std::string runtime = prefix + c.lead + std::string(room + (c.accepted ? 0 : 1), 'a');
        ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
        env.SetRuntimeDir(runtime);
        TempDir = "previous/";

        UpdateTempDir();

        EXPECT_EQ(TempDir, c.accepted ? runtime + suffix : "previous/") << runtime;
        EXPECT_EQ(FileExists(runtime + suffix), c.accepted);
    }
}

void MakeDir(const std::string& path, int mode, uid_t owner) {
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    ASSERT_EQ(chown(path.c_str(), owner, owner), 0);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

TEST_F(TempDirTest, MakesOnlyARealDirectoryOfTheUsersOwnSafe) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give a directory to another user";
    const std::string dir = env.PagesDir().substr(0, env.PagesDir().size() - 1);
    const std::string target = env.root.file("target");
    using Make = void (*)(const std::string& dir, const std::string& target);
    struct Case {
        const char* name;
        Make make;
        bool accepted;
        int dirMode;     // afterwards, -1 when it is no directory
        int targetMode;  // of the link target afterwards, -1 when there is none
    };
    const Case cases[] = {
        {"missing", [](const std::string&, const std::string&) {}, true, 0700, -1},
        {"own, open to all",
         [](const std::string& d, const std::string&) { MakeDir(d, 0777, getuid()); }, true, 0700,
         -1},
        {"own, no access at all",
         [](const std::string& d, const std::string&) { MakeDir(d, 0, getuid()); }, true, 0700, -1},
        {"link to an own directory",
         [](const std::string& d, const std::string& t) {
             MakeDir(t, 0777, getuid());
             ASSERT_EQ(symlink(t.c_str(), d.c_str()), 0);
         },
         false, -1, 0777},
        {"another user's",
         [](const std::string& d, const std::string&) { MakeDir(d, 0700, OtherUser); }, false, 0700,
         -1},
        {"another user's, open to all",
         [](const std::string& d, const std::string&) { MakeDir(d, 0777, OtherUser); }, false, 0777,
         -1},
        {"a file", [](const std::string& d, const std::string&) { WriteFile(d, "x"); }, false, -1,
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir);
        std::filesystem::remove_all(target);
        c.make(dir, target);
        TempDir = "previous/";

        UpdateTempDir();

        EXPECT_EQ(TempDir, c.accepted ? env.PagesDir() : "previous/");
        struct stat info;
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

TEST_F(TempDirTest, AnOrdinaryUserRepairsADirectoryItCannotRead) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
    ASSERT_EQ(chmod(env.root.path().c_str(), 0755), 0);
    const std::string mine = env.root.file("mine");
    const std::string roots = env.root.file("roots");
    ASSERT_EQ(mkdir(mine.c_str(), 0700), 0);
    ASSERT_EQ(chown(mine.c_str(), OtherUser, OtherUser), 0);
    ASSERT_EQ(chmod(mine.c_str(), 0), 0);
    ASSERT_EQ(mkdir(roots.c_str(), 0700), 0);
    const std::string failure = CheckInChild([&]() -> std::string {
        if (setgid(OtherUser) != 0 || setuid(OtherUser) != 0) {
            return "cannot become the other user";
        }
        if (!MakePrivateDirectory(mine + "/")) return "its own directory is refused";
        if (ModeOf(mine) != 0700) return "its own directory is not repaired to 0700";
        if (MakePrivateDirectory(roots + "/")) return "root's directory is taken";
        return "";
    });
    EXPECT_EQ(failure, "");
}

}  // namespace
}  // namespace mossbright
