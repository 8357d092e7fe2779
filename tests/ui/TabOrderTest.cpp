// Tab and Shift+Tab as real key strokes through the X server: every window's
// controls come in their stored order and the walk wraps at both ends, round
// after round. Labels, the logo and the mail address never take the focus.
#include <algorithm>
#include <chrono>
#include <memory>

#include "platform/gtk/Shell.h"
#include "roster/Roster.h"
#include "ui/EditorBench.h"
#include "ui/ProgramPanes.h"
#include "ui/frmMain.h"
#include "ui/frmVer.h"

namespace mossbright::test {
namespace {

class NoOpener : public Opener {
  public:
    bool Open(const std::string&) override { return false; }
};

/// The control that holds `focus`: the nearest of its ancestors (itself
/// included) whose name is among `controls`, else the focused widget's own
/// name.
std::string ControlOf(Gtk::Widget* focus, const std::vector<std::string>& controls) {
    for (Gtk::Widget* w = focus; w != nullptr; w = w->get_parent()) {
        if (std::find(controls.begin(), controls.end(), w->get_name()) != controls.end()) {
            return w->get_name();
        }
    }
    return focus->get_name();
}

/// One window: how to show it, the controls in their tab order starting
/// from the one focused when it opens.
struct Cycle {
    const char* window;
    std::vector<std::string> order;
};

void PrintTo(const Cycle& cycle, std::ostream* out) {
    *out << cycle.window;
}

class TabOrderTest : public EditorBench, public testing::WithParamInterface<Cycle> {
  protected:
    Gtk::Window& Show(const std::string& window) {
        if (window == "frmConfig") {
            Editor().show();
            return Editor();
        }
        if (window == "frmAdd") {
            Dialog().show();
            return Dialog();
        }
        if (window == "frmVer") {
            about_ = std::make_unique<frmVer>(opener_);
            about_->show();
            return *about_;
        }
        main_ = std::make_unique<frmMain>([this] { return panes_.Create(); }, frmMain::Commands{});
        main_->Load();
        main_->show();
        return *main_;
    }

    void TearDown() override {
        about_.reset();
        main_.reset();
        EditorBench::TearDown();
    }

    NoOpener opener_;
    ProgramPanes panes_;
    std::unique_ptr<frmVer> about_;
    std::unique_ptr<frmMain> main_;
};

TEST_P(TabOrderTest, TabAndShiftTabWalkTheStoredOrderAndWrapRoundAfterRound) {
    const Cycle& cycle = GetParam();
    AddContact(ICQ, "101", "Taro");
    AddContact(Yahoo, "yamada", "山田");
    Gtk::Window& window = Show(cycle.window);
    FocusWindow(window);
    const std::vector<std::string>& order = cycle.order;
    const int count = static_cast<int>(order.size());

    // Every focus change, by control; a control that takes the focus again
    // (the only one of its window) counts again.
    std::vector<std::string> log;
    sigc::connection logging = window.signal_set_focus().connect([&](Gtk::Widget* focus) {
        if (focus != nullptr) log.push_back(ControlOf(focus, order));
    });
    ASSERT_NE(window.get_focus(), nullptr);
    ASSERT_EQ(ControlOf(window.get_focus(), order), order.front());

    // Twice round forward, then twice round back, one key at a time; each
    // key must move the focus exactly once, to the next control.
    std::vector<std::string> expected;
    auto press = [&](const char* key, int step) {
        const std::size_t before = log.size();
        XdoTool({"key", key});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (log.size() == before && std::chrono::steady_clock::now() < deadline) Drain(10);
        expected.push_back(order[((step % count) + count) % count]);
    };
    for (int step = 1; step <= 2 * count; ++step) press("Tab", step);
    for (int step = 2 * count - 1; step >= 0; --step) press("shift+Tab", step);
    Settle();
    logging.disconnect();
    EXPECT_EQ(log, expected);
}

INSTANTIATE_TEST_SUITE_P(
    EveryWindow, TabOrderTest,
    testing::Values(Cycle{"frmConfig",
                          {"Command1", "Command2", "DelButton(0)", "Command4", "List1", "List2",
                           "List3", "DelButton(1)", "DelButton(2)"}},
                    Cycle{"frmAdd", {"Text1", "Option1(0)", "Command1", "Command2", "Text2"}},
                    Cycle{"frmVer", {"frmVerOK"}},
                    Cycle{"frmMain", {"WebBrowser1", "WebBrowser2", "WebBrowser3"}}),
    [](const testing::TestParamInfo<Cycle>& info) { return std::string(info.param.window); });

}  // namespace
}  // namespace mossbright::test
