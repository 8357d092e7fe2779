// The browser's helper processes attacked while the program runs: the web
// process killed again and again, the network process killed, the web
// process stopped. The program goes on, its windows answer, and its panes
// load their pages again, which the indicator server sees as every image
// requested once more.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/ProgramUnderTest.h"
#include "support/session/XWindows.h"

namespace mossbright::test {
namespace {

using namespace std::chrono_literals;

/// The program running over three contacts, its main window up and every
/// image requested once.
class WebProcessE2eTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(setup_.Install(
            {{ICQ, "101", "Taro"}, {Yahoo, "yamada_t", "山田"}, {Odigo, "303", "Jiro"}}));
        images_ = setup_.ImageAddresses();
        program_.emplace(setup_.executable(), setup_.ProgramEnvironment());
        window_ = x_.WaitForWindow("Mossbright", program_->pid(), 20s);
        ASSERT_NE(window_, 0u) << "no main window";
        ASSERT_TRUE(setup_.server().WaitForEach(images_, 1, 20s));
    }

    /// Whether every image has been requested `times` times by the end of
    /// `within`.
    ::testing::AssertionResult RequestedEach(int times, std::chrono::milliseconds within = 20s) {
        if (setup_.server().WaitForEach(images_, times, within)) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
               << "requests: " << testing::PrintToString(setup_.server().Requests());
    }

    /// The View menu (Alt+V), then "今すぐ更新(&R)".
    void Refresh() { x_.Type(window_, {{"v", true}, {"r"}}); }

    /// Asks the program to end and expects it to end cleanly.
    void End() {
        EXPECT_TRUE(program_->Running());
        program_->Signal(SIGTERM);
        EXPECT_EQ(program_->WaitForExit(5s), std::optional<int>(0));
    }

    /// The pids of the program's helper processes whose short name starts
    /// with `prefix` ("WebKitWebProc", "WebKitNetwork").
    std::vector<pid_t> HelperPids(const std::string& prefix) const {
        std::vector<pid_t> pids;
        for (const ProcessInfo& p : program_->Descendants()) {
            if (p.name.rfind(prefix, 0) == 0) pids.push_back(p.pid);
        }
        return pids;
    }

    ProgramUnderTest setup_;
    XDisplay x_;
    std::vector<std::string> images_;
    std::optional<ProgramProcess> program_;
    unsigned long window_ = 0;
};

TEST_F(WebProcessE2eTest, PanesComeBackAfterEveryKilledWebProcess) {
    const int rounds = 5;
    std::chrono::milliseconds slowest{0};
    for (int round = 1; round <= rounds; ++round) {
        SCOPED_TRACE("kill " + std::to_string(round));
        std::vector<pid_t> killed;
        for (pid_t pid : HelperPids("WebKitWebProc")) {
            if (kill(pid, SIGKILL) == 0) killed.push_back(pid);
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
        ASSERT_TRUE(RequestedEach(round + 1, 10s));
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        slowest = std::max(slowest, took);
        std::printf("%zu web process(es) killed: every image requested again after %lld ms\n",
                    killed.size(), static_cast<long long>(took.count()));
        std::vector<ProcessInfo> gone;
        for (pid_t pid : killed) gone.push_back({pid, ""});
        EXPECT_TRUE(WaitUntilGone(gone, 2s).empty());
        ASSERT_TRUE(program_->Running());
        EXPECT_EQ(x_.FindWindows("Mossbright", program_->pid()).size(), 1u);
    }
    RecordProperty("slowestReturnMs", static_cast<int>(slowest.count()));
}

// The network process killed: the program goes on, and the next refresh
// (View menu, "今すぐ更新") loads every image again through a new one.
TEST_F(WebProcessE2eTest, ARefreshAfterAKilledNetworkProcessLoadsEveryImage) {
    const std::vector<pid_t> network = HelperPids("WebKitNetwork");
    ASSERT_FALSE(network.empty()) << "no network process";
    std::vector<ProcessInfo> gone;
    for (pid_t pid : network) {
        ASSERT_EQ(kill(pid, SIGKILL), 0);
        gone.push_back({pid, ""});
    }
    EXPECT_TRUE(WaitUntilGone(gone, 5s).empty());
    Refresh();
    EXPECT_TRUE(RequestedEach(2));
    End();
}

// The web process stopped (SIGSTOP): the program's own windows still answer
// (the about window opens from the Help menu while the panes cannot draw),
// and once the web process goes on, a refresh loads every image again.
TEST_F(WebProcessE2eTest, AStoppedWebProcessLeavesTheWindowsAnswering) {
    const std::vector<pid_t> web = HelperPids("WebKitWebProc");
    ASSERT_FALSE(web.empty()) << "no web process";
    for (pid_t pid : web) ASSERT_EQ(kill(pid, SIGSTOP), 0);
    // A refresh the stopped process cannot serve, then the Help menu (Alt+H)
    // and "バージョン情報(&A)".
    Refresh();
    x_.Type(window_, {{"h", true}, {"a"}});
    // The about window's title is not Latin-1, which the window search
    // reads titles in: it is the program's second window.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (x_.FindWindows("", program_->pid()).size() < 2 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
    }
    const std::vector<unsigned long> windows = x_.FindWindows("", program_->pid());
    for (pid_t pid : web) kill(pid, SIGCONT);
    ASSERT_EQ(windows.size(), 2u) << "the about window did not open while the web process was "
                                     "stopped";
    EXPECT_TRUE(program_->Running());

    // Enter presses the about window's focused "OK", which hides it; then
    // the refresh the web process can serve again.
    x_.Type(windows[0] == window_ ? windows[1] : windows[0], {{"Return"}});
    Refresh();
    EXPECT_TRUE(RequestedEach(2));
    End();
}

}  // namespace
}  // namespace mossbright::test
