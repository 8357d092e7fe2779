// The panes' web process killed again and again while the program runs: the
// program goes on, and every time the panes load their pages again at once,
// which the indicator server sees as every image requested once more.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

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

TEST(WebProcessE2eTest, PanesComeBackAfterEveryKilledWebProcess) {
    ScratchDir programDir;
    ScratchDir runtime;
    IndicatorServer server;
    XDisplay x;
    ClearRoster();
    AddContact(ICQ, "101", "Taro");
    AddContact(Yahoo, "yamada_t", "山田");
    AddContact(Odigo, "303", "Jiro");
    ASSERT_TRUE(SaveSettingsIn(programDir.path()).ok());
    ClearRoster();
    const std::vector<std::string> images = {
        std::string("http://") + ICQIndicatorHost + "/scripts/online.dll?icq=101&img=5",
        std::string("http://") + YahooIndicatorHost + "/online?u=yamada_t&m=g&t=0",
        std::string("http://") + OdigoIndicatorHost +
            "/share/servlets/isOnline?userId=303&pId=odigo_japan&design=1&tool=indicator",
    };

    ProgramProcess program(InstallProgram(programDir.path()), {{"XDG_RUNTIME_DIR", runtime.path()},
                                                               {"http_proxy", server.ProxyUrl()},
                                                               {"no_proxy", std::nullopt},
                                                               {"NO_PROXY", std::nullopt}});
    const unsigned long window = x.WaitForWindow("Mossbright", program.pid(), 20s);
    ASSERT_NE(window, 0u) << "no main window";
    ASSERT_TRUE(server.WaitForEach(images, 1, 20s));

    const int rounds = 5;
    std::chrono::milliseconds slowest{0};
    for (int round = 1; round <= rounds; ++round) {
        SCOPED_TRACE("kill " + std::to_string(round));
        std::vector<pid_t> killed;
        for (const ProcessInfo& p : program.Descendants()) {
            if (p.name.rfind("WebKitWebProc", 0) == 0 && kill(p.pid, SIGKILL) == 0) {
                killed.push_back(p.pid);
            }
        }
        // One web process serves the three panes at first; after a kill
        // each pane may come back in a process of its own, so all go.
        ASSERT_FALSE(killed.empty()) << "no web process to kill";
        if (round == 1) {
            ASSERT_EQ(killed.size(), 1u) << "the three panes share one web process";
        }
        const auto start = std::chrono::steady_clock::now();
        // The bound leaves room for a loaded machine; the time each round
        // took is printed for the record.
        ASSERT_TRUE(server.WaitForEach(images, round + 1, 10s))
            << "requests: " << testing::PrintToString(server.Requests());
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        slowest = std::max(slowest, took);
        std::printf("%zu web process(es) killed: every image requested again after %lld ms\n",
                    killed.size(), static_cast<long long>(took.count()));
        std::vector<ProcessInfo> gone;
        for (pid_t pid : killed) gone.push_back({pid, ""});
        EXPECT_TRUE(WaitUntilGone(gone, 2s).empty());
        ASSERT_TRUE(program.Running());
        EXPECT_EQ(x.FindWindows("Mossbright", program.pid()).size(), 1u);
    }
    RecordProperty("slowestReturnMs", static_cast<int>(slowest.count()));
}

}  // namespace
}  // namespace mossbright::test
