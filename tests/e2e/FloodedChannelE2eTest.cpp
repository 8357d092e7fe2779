// The real program while a process of the same user floods its instance
// socket (connections held open, 1 KiB without a newline, dripping bytes):
// a refresh from the keyboard and the roster editor's opening take no longer
// than without the flood. Each is timed from its last key stroke, the best of
// three against the best of three without a flood, in the same test.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <thread>

#include "e2e/ProgramUnderTest.h"
#include "platform/system/InstanceChannel.h"
#include "support/SocketFlooder.h"
#include "support/session/XWindows.h"

namespace mossbright::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

/// Time for the menu that a key opens to appear before the next key.
constexpr auto MenuTime = 150ms;
/// How often the test looks for the editor's window.
constexpr auto Polling = 10ms;
/// Allowed beyond 1.2 times the time without a flood: the looking, and what
/// a loaded machine adds to a key stroke's way through the X server. A
/// channel that holds the main loop up costs 100 ms a connection and more.
constexpr auto Slack = 50ms;

class FloodedChannelE2eTest : public testing::Test {
  public:
    void SetUp() override {
        ASSERT_TRUE(setup_.Install({{ICQ, "101", "Taro"}, {Yahoo, "yamada_t", "山田"}}));
        program_ = std::make_unique<ProgramProcess>(
            setup_.executable(), setup_.ProgramEnvironment({{"HOME", home_.path()}}));
        window_ = x_.WaitForWindow("Mossbright", program_->pid(), 20s);
        ASSERT_NE(window_, 0u);
        ASSERT_TRUE(setup_.server().WaitForEach(setup_.ImageAddresses(), 1, 20s));
    }

    /// View, then "今すぐ更新(&R)": until every image is asked for again.
    Clock::duration Refresh() {
        x_.Focus(window_);
        x_.Press({"v", true});
        std::this_thread::sleep_for(MenuTime);
        const auto start = Clock::now();
        x_.Press({"r"});
        EXPECT_TRUE(setup_.server().WaitForEach(setup_.ImageAddresses(), ++loads_, 30s));
        return Clock::now() - start;
    }

    /// The program's windows other than the main window (by _NET_WM_PID;
    /// the editor's Japanese title is not in WM_NAME as Latin-1).
    std::vector<unsigned long> OtherWindows() {
        std::vector<unsigned long> windows = x_.FindWindows("", program_->pid());
        std::erase(windows, window_);
        return windows;
    }

    /// Edit, then "追加／削除": until the editor is shown; then closed.
    Clock::duration OpenEditor() {
        x_.Focus(window_);
        x_.Press({"e", true});
        std::this_thread::sleep_for(MenuTime);
        const auto start = Clock::now();
        x_.Press({"Return"});
        std::vector<unsigned long> editor;
        while ((editor = OtherWindows()).empty() && Clock::now() - start < 30s) {
            std::this_thread::sleep_for(Polling);
        }
        const auto took = Clock::now() - start;
        EXPECT_EQ(editor.size(), 1u) << "no editor";
        for (unsigned long window : editor) x_.SendDeleteWindow(window);
        const auto closed = Clock::now() + 10s;
        while (!OtherWindows().empty() && Clock::now() < closed) std::this_thread::sleep_for(20ms);
        return took;
    }

    using Action = Clock::duration (FloodedChannelE2eTest::*)();
    Clock::duration BestOfThree(Action action) {
        Clock::duration best = Clock::duration::max();
        for (int i = 0; i < 3; ++i) best = std::min(best, (this->*action)());
        return best;
    }

  protected:
    ProgramUnderTest setup_;
    ScratchDir home_;
    XDisplay x_;
    std::unique_ptr<ProgramProcess> program_;
    unsigned long window_ = 0;
    int loads_ = 1;
};

double Milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

TEST_F(FloodedChannelE2eTest, ARefreshAndTheEditorTakeNoLongerUnderAFlood) {
    const std::string socket = setup_.runtime().file("mossbright/") + InstanceChannelName;
    const std::pair<const char*, Action> actions[] = {
        {"refresh", &FloodedChannelE2eTest::Refresh},
        {"editor", &FloodedChannelE2eTest::OpenEditor},
    };
    const std::pair<const char*, Flood> floods[] = {
        {"connections held open", Flood::Held},
        {"1 KiB without a newline", Flood::Kilobyte},
        {"dripping bytes", Flood::Drip},
    };
    for (const auto& [actionName, action] : actions) {
        SCOPED_TRACE(actionName);
        const Clock::duration baseline = BestOfThree(action);
        for (const auto& [floodName, flood] : floods) {
            SCOPED_TRACE(floodName);
            const Flooder flooder(socket, flood, 4 * InstanceChannelConnections);
            std::this_thread::sleep_for(200ms);  // the connections taken, the backlog full
            const Clock::duration flooded = BestOfThree(action);
            std::cout << actionName << ", " << floodName << ": " << Milliseconds(flooded)
                      << " ms against " << Milliseconds(baseline) << " ms\n";
            EXPECT_LE(Milliseconds(flooded), 1.2 * Milliseconds(baseline) + Milliseconds(Slack));
        }
    }
    EXPECT_TRUE(program_->Running());
}

}  // namespace
}  // namespace mossbright::test
