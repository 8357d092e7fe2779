#include "pages/TempDir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pages/PagesTestSupport.h"
#include "pages/StatusPages.h"
#include "platform/system/ProgramDirectory.h"

namespace mossbright {
namespace {

using test::CheckInChild;
using test::FileExists;
using test::ModeOf;

class TempDirTest : public ::testing::Test {
  protected:
    /// No runtime directory, and a temporary directory open to all without
    /// the sticky bit, so that no private directory can be made. Returns the
    /// path of a new directory to run in instead.
    std::string NoPrivateDirectoryAnywhere() {
        env.SetRuntimeDir(env.root.file("missing/parent"));
        const std::string open = OpenDirectory();
        EXPECT_EQ(mkdir(open.c_str(), 0700), 0);
        EXPECT_EQ(chmod(open.c_str(), 0777), 0);
        env.SetTmpDir(open);
        const std::string cwd = env.root.file("cwd");
        EXPECT_EQ(mkdir(cwd.c_str(), 0700), 0);
        return cwd;
    }
    std::string OpenDirectory() const { return env.root.file("open"); }

    test::PagesEnvironment env;
};

TEST_F(TempDirTest, CreatesAPrivateDirectoryEndingInASlash) {
    UpdateTempDir();
    EXPECT_EQ(TempDir, env.PagesDir());
    EXPECT_EQ(ModeOf(env.PagesDir()), 0700);

    ForgetTempDir();
    env.SetRuntimeDir(std::nullopt);
    env.SetTmpDir(env.root.path());
    UpdateTempDir();
    const std::string expected = env.root.path() + "/mossbright-" + std::to_string(getuid()) + "/";
    EXPECT_EQ(TempDir, expected);
    EXPECT_EQ(ModeOf(expected), 0700);
}

// The runtime directory appearing during the run (another program makes
// it) changes nothing: the pages are deleted where they were written.
TEST_F(TempDirTest, TheDirectoryDecidedFirstIsKeptForTheRun) {
    const std::string later = env.root.file("later");
    env.SetRuntimeDir(later);
    env.SetTmpDir(env.root.path());
    ASSERT_TRUE(WritePages().ok());
    const std::string first = TempDir;
    ASSERT_EQ(first, env.root.path() + "/mossbright-" + std::to_string(getuid()) + "/");
    ASSERT_EQ(mkdir(later.c_str(), 0700), 0);

    UpdateTempDir();
    EXPECT_EQ(TempDir, first);
    DeletePages();
    for (const char* name : PageFileNames) EXPECT_FALSE(FileExists(first + name)) << name;
    EXPECT_FALSE(FileExists(later + "/mossbright"));
}

TEST_F(TempDirTest, WithoutAGoodDirectoryThePagesGoToTheCurrentDirectory) {
    const std::string cwd = NoPrivateDirectoryAnywhere();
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
    EXPECT_FALSE(FileExists(OpenDirectory() + "/mossbright-" + std::to_string(getuid())));
}

// In the current directory the pages are checked and loaded by their plain
// names, every refresh; run here rather than in a child, so that the
// sanitizer build's leak check at exit sees what each check leaves behind.
TEST_F(TempDirTest, PagesInTheCurrentDirectoryAreShownByTheirNames) {
    const std::string cwd = NoPrivateDirectoryAnywhere();
    const int before = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(before, 0);
    ASSERT_TRUE(SetCurrentDirectory(cwd));
    EXPECT_TRUE(WritePages().ok());
    for (Network network : AllNetworks) {
        EXPECT_EQ(PagePath(network), PageFileNames[network]);
        std::string bytes;
        EXPECT_TRUE(ReadPage(PageFileNames[network], bytes).ok());
        EXPECT_EQ(bytes, PageText(network));
    }
    DeletePages();
    EXPECT_EQ(fchdir(before), 0);
    close(before);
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
        ForgetTempDir();

        UpdateTempDir();

        EXPECT_EQ(TempDir, c.accepted ? runtime + suffix : "") << runtime;
        // The private directory itself is made either way: it holds the
        // instance lock.
        EXPECT_TRUE(FileExists(runtime + suffix));
    }
}

}  // namespace
}  // namespace mossbright
