// The real program under the test's X server, with its own panes whose
// image requests reach a local indicator server through http_proxy.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>

#include "e2e/ProgramUnderTest.h"
#include "support/session/XWindows.h"

namespace mossbright::test {
namespace {

using namespace std::chrono_literals;

const char* const Pages[] = {"icqlist.htm", "yahoolist.htm", "odigolist.htm"};

class MainWindowE2eTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(setup_.Install({{ICQ, "101", "Taro"},
                                    {ICQ, "202", "花子"},
                                    {Yahoo, "yamada_t", "山田"},
                                    {Odigo, "303", "Jiro"}}));
        executable_ = setup_.executable();
        pagesDir_ = setup_.runtime().file("mossbright") + "/";
    }

    Environment ProgramEnvironment() const { return setup_.ProgramEnvironment(); }

    /// Every image address the fixture's pages carry.
    std::vector<std::string> ImageAddresses() const { return setup_.ImageAddresses(); }

    unsigned long StartAndWait(ProgramProcess& program) {
        return setup_.WaitUntilShown(x_, program);
    }

    /// Name, content and modification time of every file in the program's
    /// and the private directory.
    std::map<std::string, std::pair<std::string, long long>> Snapshot() const {
        std::map<std::string, std::pair<std::string, long long>> files;
        for (const std::string& dir : {setup_.programDir().path(), pagesDir_}) {
            for (const auto& entry : std::filesystem::directory_iterator(dir)) {
                struct stat info;
                stat(entry.path().c_str(), &info);
                files[entry.path()] = {ReadFile(entry.path()),
                                       info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec};
            }
        }
        return files;
    }

    ProgramUnderTest setup_;
    IndicatorServer& server_ = setup_.server();
    std::string pagesDir_;
    std::string executable_;
    XDisplay x_;
};

TEST_F(MainWindowE2eTest, StartRequestsEveryImageAndManualRefreshRequestsThemAgain) {
    ProgramProcess program(executable_, ProgramEnvironment());
    const unsigned long window = StartAndWait(program);
    ASSERT_NE(window, 0u);
    for (const char* page : Pages) EXPECT_TRUE(FileExists(pagesDir_ + page)) << page;
    for (const std::string& uri : ImageAddresses()) EXPECT_EQ(server_.Count(uri), 1) << uri;

    // View menu (Alt+V), then "今すぐ更新(&R)".
    x_.Type(window, {{"v", true}, {"r"}});
    EXPECT_TRUE(server_.WaitForEach(ImageAddresses(), 2, 10s))
        << "requests: " << testing::PrintToString(server_.Requests());
    EXPECT_TRUE(program.Running());
}

// A window manager shows the icon at 16 to 48 pixels: offered each drawn
// size, it needs to shrink none.
TEST_F(MainWindowE2eTest, TheWindowOffersItsIconInEveryDrawnSize) {
    ProgramProcess program(executable_, ProgramEnvironment());
    const unsigned long window = StartAndWait(program);
    ASSERT_NE(window, 0u);
    EXPECT_EQ(x_.IconSizes(window),
              (std::vector<std::pair<int, int>>{{16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}}));
}

TEST_F(MainWindowE2eTest, SecondStartEndsAtOnceAndChangesNothing) {
    ProgramProcess first(executable_, ProgramEnvironment());
    ASSERT_NE(StartAndWait(first), 0u);
    const auto before = Snapshot();
    const std::size_t requests = server_.Requests().size();

    ProgramProcess second(executable_, ProgramEnvironment());
    EXPECT_EQ(second.WaitForExit(5s), std::optional<int>(0));
    EXPECT_TRUE(x_.FindWindows("Mossbright", second.pid()).empty());
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(server_.Requests().size(), requests);
    EXPECT_TRUE(first.Running());
    EXPECT_EQ(x_.FindWindows("Mossbright", first.pid()).size(), 1u);
}

// Every way of ending: the window manager's close, and the signals a
// session or a terminal sends. Each deletes the pages and ends with status
// 0. The panes run in the program's own process: it starts no helper
// process at all, so none can be left behind.
TEST_F(MainWindowE2eTest, EveryWayOfClosingDeletesThePagesAndLeavesNoHelper) {
    struct Case {
        const char* name;
        std::function<void(XDisplay&, ProgramProcess&, unsigned long)> close;
    };
    const Case cases[] = {
        {"WM_DELETE_WINDOW",
         [](XDisplay& x, ProgramProcess&, unsigned long window) { x.SendDeleteWindow(window); }},
        {"SIGTERM", [](XDisplay&, ProgramProcess& p, unsigned long) { p.Signal(SIGTERM); }},
        {"SIGINT", [](XDisplay&, ProgramProcess& p, unsigned long) { p.Signal(SIGINT); }},
        {"SIGHUP", [](XDisplay&, ProgramProcess& p, unsigned long) { p.Signal(SIGHUP); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramProcess program(executable_, ProgramEnvironment());
        const unsigned long window = StartAndWait(program);
        ASSERT_NE(window, 0u);
        const std::vector<ProcessInfo> helpers = program.Descendants();
        for (const ProcessInfo& p : helpers) ADD_FAILURE() << "helper: " << p.pid << " " << p.name;

        c.close(x_, program, window);
        EXPECT_EQ(program.WaitForExit(5s), std::optional<int>(0));
        for (const char* page : Pages) EXPECT_FALSE(FileExists(pagesDir_ + page)) << page;
        const std::vector<ProcessInfo> left = WaitUntilGone(helpers, 3s);
        for (const ProcessInfo& p : left)
            ADD_FAILURE() << "left running: " << p.pid << " " << p.name;
    }
}

}  // namespace
}  // namespace mossbright::test
