// The real program under the test's X server, with real WebKit panes whose
// image requests reach a local indicator server through http_proxy.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>

#include "e2e/InstallProgram.h"
#include "pages/IndicatorHosts.h"
#include "roster/Roster.h"
#include "roster/SettingsFile.h"
#include "support/ProgramProcess.h"
#include "support/TestFiles.h"
#include "support/session/IndicatorServer.h"
#include "support/session/XWindows.h"

namespace mossbright::test {
namespace {

using namespace std::chrono_literals;
constexpr auto StartTimeout = 20s;

const char* const Pages[] = {"icqlist.htm", "yahoolist.htm", "odigolist.htm"};

class MainWindowE2eTest : public testing::Test {
  protected:
    void SetUp() override {
        ClearRoster();
        AddContact(ICQ, "101", "Taro");
        AddContact(ICQ, "202", "花子");
        AddContact(Yahoo, "yamada_t", "山田");
        AddContact(Odigo, "303", "Jiro");
        ASSERT_TRUE(SaveSettingsIn(programDir_.path()).ok());
        ClearRoster();
        executable_ = InstallProgram(programDir_.path());
        pagesDir_ = runtime_.file("mossbright") + "/";
    }

    Environment ProgramEnvironment() const {
        return {{"XDG_RUNTIME_DIR", runtime_.path()},
                {"http_proxy", server_.ProxyUrl()},
                {"no_proxy", std::nullopt},
                {"NO_PROXY", std::nullopt}};
    }

    /// Every image address the fixture's pages carry.
    static std::vector<std::string> ImageAddresses() {
        const std::string icq = std::string("http://") + ICQIndicatorHost;
        const std::string yahoo = std::string("http://") + YahooIndicatorHost;
        const std::string odigo = std::string("http://") + OdigoIndicatorHost;
        return {
            icq + "/scripts/online.dll?icq=101&img=5",
            icq + "/scripts/online.dll?icq=202&img=5",
            yahoo + "/online?u=yamada_t&m=g&t=0",
            odigo + "/share/servlets/isOnline?userId=303&pId=odigo_japan&design=1&tool=indicator",
        };
    }

    /// Starts the program and waits until its window is up and every image
    /// has been requested once.
    unsigned long StartAndWait(ProgramProcess& program) {
        const unsigned long window = x_.WaitForWindow("Mossbright", program.pid(), StartTimeout);
        EXPECT_NE(window, 0u) << "no main window";
        EXPECT_TRUE(server_.WaitForEach(ImageAddresses(), 1, StartTimeout))
            << "images requested: " << testing::PrintToString(server_.Requests());
        return window;
    }

    /// Name, content and modification time of every file in the program's
    /// and the private directory.
    std::map<std::string, std::pair<std::string, long long>> Snapshot() const {
        std::map<std::string, std::pair<std::string, long long>> files;
        for (const std::string& dir : {programDir_.path(), pagesDir_}) {
            for (const auto& entry : std::filesystem::directory_iterator(dir)) {
                struct stat info;
                stat(entry.path().c_str(), &info);
                files[entry.path()] = {ReadFile(entry.path()),
                                       info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec};
            }
        }
        return files;
    }

    ScratchDir programDir_;
    ScratchDir runtime_;
    std::string pagesDir_;
    std::string executable_;
    IndicatorServer server_;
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
// 0, and takes the browser's helper processes with it.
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
        auto has = [&](const std::string& prefix) {
            for (const ProcessInfo& p : helpers) {
                if (p.name.rfind(prefix, 0) == 0) return true;
            }
            return false;
        };
        EXPECT_TRUE(has("WebKitWebProc")) << "no web process seen";
        EXPECT_TRUE(has("WebKitNetwork")) << "no network process seen";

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
