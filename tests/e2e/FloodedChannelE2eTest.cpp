// The real program while a process of the same user floods its instance
// socket (connections held open, 1 KiB without a newline, dripping bytes): a
// refresh from the keyboard and the roster editor's opening still work,
// each key stroke taken in its turn. How long the main loop's work takes
// beside a flood is core_bench's to measure.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include "e2e/ProgramUnderTest.h"
#include "platform/system/InstanceChannel.h"
#include "support/Poll.h"
#include "support/SocketFlooder.h"
#include "support/session/XWindows.h"

namespace mossbright::test {
namespace {

using namespace std::chrono_literals;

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

    /// Alt and `key`: until the menu it opens is on the screen.
    void OpenMenu(const char* key) {
        const pid_t pid = program_->pid();
        EXPECT_TRUE(test::PollUntil([&] { return x_.FindPopups(pid).empty(); }, 10s))
            << "a menu stays";
        x_.Focus(window_);
        x_.Press({key, true});
        EXPECT_TRUE(test::PollUntil([&] { return !x_.FindPopups(pid).empty(); }, 30s)) << "no menu";
    }

    /// View, then "今すぐ更新(&R)": until every image is asked for again.
    void Refresh() {
        OpenMenu("v");
        x_.Press({"r"});
        EXPECT_TRUE(setup_.server().WaitForEach(setup_.ImageAddresses(), ++loads_, 30s));
    }

    /// The program's windows other than the main window (by _NET_WM_PID;
    /// the editor's Japanese title is not in WM_NAME as Latin-1).
    std::vector<unsigned long> OtherWindows() {
        std::vector<unsigned long> windows = x_.FindWindows("", program_->pid());
        std::erase(windows, window_);
        return windows;
    }

    /// Edit, then "追加／削除": until the editor is shown; then closed.
    void OpenEditor() {
        OpenMenu("e");
        x_.Press({"Return"});
        std::vector<unsigned long> editor;
        EXPECT_TRUE(test::PollUntil([&] { return !(editor = OtherWindows()).empty(); }, 30s));
        EXPECT_EQ(editor.size(), 1u) << "no editor";
        for (unsigned long window : editor) x_.SendDeleteWindow(window);
        EXPECT_TRUE(test::PollUntil([&] { return OtherWindows().empty(); }, 10s)) << "not closed";
    }

    using Action = void (FloodedChannelE2eTest::*)();

  protected:
    ProgramUnderTest setup_;
    ScratchDir home_;
    XDisplay x_;
    std::unique_ptr<ProgramProcess> program_;
    unsigned long window_ = 0;
    int loads_ = 1;
};

TEST_F(FloodedChannelE2eTest, ARefreshAndTheEditorStillWorkUnderAFlood) {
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
        for (const auto& [floodName, flood] : floods) {
            SCOPED_TRACE(floodName);
            const Flooder flooder(socket, flood, 4 * InstanceChannelConnections);
            // Three times each, so that the flood's connections come and go
            // in between.
            for (int i = 0; i < 3 && !HasFailure(); ++i) (this->*action)();
        }
    }
    EXPECT_TRUE(program_->Running());
}

}  // namespace
}  // namespace mossbright::test
