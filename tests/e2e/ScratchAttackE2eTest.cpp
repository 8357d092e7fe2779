// The scratch directory prepared by someone else before the program starts:
// a link to elsewhere, another user's directory, one open to everybody, a
// page planted as a link. The program still starts and shows its window,
// writes nothing through a link and nothing into a directory it refused.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "e2e/ProgramUnderTest.h"
#include "support/session/XWindows.h"

// Last: its macros would clash with the names above.

namespace mossbright::test {
namespace {

using namespace std::chrono_literals;

constexpr uid_t OtherUser = 4321;

TEST(ScratchAttackE2eTest, ProgramStartsAndWritesNothingThroughAPreparedDirectory) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give a directory to another user";
    ProgramUnderTest setup;
    XDisplay x;
    ASSERT_TRUE(setup.Install({{ICQ, "101", "Taro"}}));
    IndicatorServer& server = setup.server();

    struct Case {
        const char* name;
        /// Prepares `scratch` (the program's directory under the runtime
        /// directory) with `outside` as the place nothing may be written to.
        std::function<void(const std::string& scratch, const std::string& outside)> prepare;
    };
    const Case cases[] = {
        {"a link to another directory",
         [](const std::string& s, const std::string& o) {
             ASSERT_EQ(symlink(o.c_str(), s.c_str()), 0);
         }},
        {"another user's directory",
         [](const std::string& s, const std::string&) {
             ASSERT_EQ(mkdir(s.c_str(), 0700), 0);
             ASSERT_EQ(chown(s.c_str(), OtherUser, OtherUser), 0);
         }},
        {"another user's directory open to all",
         [](const std::string& s, const std::string&) {
             ASSERT_EQ(mkdir(s.c_str(), 0777), 0);
             ASSERT_EQ(chmod(s.c_str(), 0777), 0);
             ASSERT_EQ(chown(s.c_str(), OtherUser, OtherUser), 0);
         }},
        {"the page planted as a link to a file outside",
         [](const std::string& s, const std::string& o) {
             ASSERT_EQ(mkdir(s.c_str(), 0700), 0);
             ASSERT_EQ(symlink((o + "/victim").c_str(), (s + "/icqlist.htm").c_str()), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir runtime;
        ScratchDir outside;
        WriteFile(outside.file("victim"), "to be left alone\n");
        const std::string scratch = runtime.file("mossbright");
        c.prepare(scratch, outside.path());
        if (HasFatalFailure()) return;
        const auto outsideBefore = DirectoryTree(outside.path());
        struct stat before;
        ASSERT_EQ(lstat(scratch.c_str(), &before), 0);
        const bool refused = S_ISLNK(before.st_mode) || before.st_uid != getuid();
        const auto scratchBefore =
            refused ? DirectoryTree(scratch) : decltype(DirectoryTree(scratch)){};

        ProgramProcess program = setup.Start({{"XDG_RUNTIME_DIR", runtime.path()}});
        EXPECT_NE(x.WaitForWindow("Mossbright", program.pid(), 20s), 0u) << "did not start";
        // Give the panes time to load whatever they were pointed at.
        server.WaitFor([](const auto& r) { return !r.empty(); }, 5s);
        EXPECT_TRUE(program.Running());

        EXPECT_EQ(DirectoryTree(outside.path()), outsideBefore)
            << "written outside the scratch directory";
        struct stat after;
        ASSERT_EQ(lstat(scratch.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode) << "the prepared directory was changed";
        EXPECT_EQ(after.st_uid, before.st_uid);
        if (refused) {
            EXPECT_EQ(DirectoryTree(scratch), scratchBefore) << "written into a refused directory";
        }
        program.Signal(SIGTERM);
        EXPECT_TRUE(program.WaitForExit(5s).has_value());
        EXPECT_EQ(DirectoryTree(outside.path()), outsideBefore) << "changed outside at shutdown";
    }
}

// A temporary-file cleaner deletes the private directory, pages and lock
// included, under the running program. The next refresh makes them again:
// the panes show their pages, and a second start still finds the lock.
TEST(ScratchAttackE2eTest, PagesDeletedUnderTheRunningProgramComeBackOnRefresh) {
    ProgramUnderTest setup;
    XDisplay x;
    ASSERT_TRUE(setup.Install(
        {{ICQ, "101", "Taro"}, {Yahoo, "yamada_t", "Yamada"}, {Odigo, "303", "Jiro"}}));
    IndicatorServer& server = setup.server();
    // One image per pane: each request shows that its pane loaded its page.
    auto requestedEach = [&](int times) {
        return server.WaitForEach(setup.ImageAddresses(), times, 20s);
    };

    ProgramProcess program = setup.Start();
    const unsigned long window = x.WaitForWindow("Mossbright", program.pid(), 20s);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(requestedEach(1)) << testing::PrintToString(server.Requests());
    const std::string scratch = setup.runtime().file("mossbright");
    std::filesystem::remove_all(scratch);
    ASSERT_FALSE(FileExists(scratch));

    // View menu (Alt+V), then "今すぐ更新(&R)".
    x.Type(window, {{"v", true}, {"r"}});
    EXPECT_TRUE(requestedEach(2)) << testing::PrintToString(server.Requests());
    for (const char* page : {"icqlist.htm", "yahoolist.htm", "odigolist.htm"}) {
        EXPECT_NE(ReadFile(scratch + "/" + page).find("<HTML>"), std::string::npos) << page;
    }
    EXPECT_TRUE(FileExists(scratch + "/mossbright.lock"));
    EXPECT_TRUE(FileExists(scratch + "/mossbright.socket")) << "a second start cannot present";

    ProgramProcess second = setup.Start();
    EXPECT_EQ(second.WaitForExit(5s), std::optional<int>(0)) << "the second start must end";
    EXPECT_TRUE(program.Running());
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(5s), std::optional<int>(0));
    EXPECT_FALSE(FileExists(scratch + "/icqlist.htm"));
}

// A temporary directory whose name is not UTF-8 (a Latin-1 "é"): the
// browser cannot take it in a file address, and the panes still show their
// pages, then the pages are deleted at the end.
TEST(ScratchAttackE2eTest, ATemporaryDirectoryThatIsNotUtf8GivesWorkingPanes) {
    ProgramUnderTest setup;
    ScratchDir root;
    XDisplay x;
    ASSERT_TRUE(setup.Install(
        {{ICQ, "101", "Taro"}, {Yahoo, "yamada_t", "Yamada"}, {Odigo, "303", "Jiro"}}));
    IndicatorServer& server = setup.server();
    const std::string temp = root.file("t\xe9");
    ASSERT_EQ(mkdir(temp.c_str(), 0700), 0);

    ProgramProcess program = setup.Start({{"XDG_RUNTIME_DIR", std::nullopt}, {"TMPDIR", temp}});
    ASSERT_NE(x.WaitForWindow("Mossbright", program.pid(), 20s), 0u);
    const bool loaded = server.WaitForEach(setup.ImageAddresses(), 1, 20s);
    EXPECT_TRUE(loaded) << "a pane did not load its page: "
                        << testing::PrintToString(server.Requests());
    const std::string pages = temp + "/mossbright-" + std::to_string(getuid()) + "/";
    EXPECT_TRUE(FileExists(pages + "icqlist.htm"));
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(5s), std::optional<int>(0));
    EXPECT_FALSE(FileExists(pages + "icqlist.htm"));
}

}  // namespace
}  // namespace mossbright::test
