#include "ui/frmMain.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <array>
#include <optional>
#include <vector>

#include "pages/StatusPages.h"
#include "pages/TempDir.h"
#include "platform/system/ProgramDirectory.h"
#include "roster/Roster.h"
#include "roster/SettingsFile.h"
#include "support/PrintOutcome.h"
#include "support/ScopedEnv.h"
#include "support/TestFiles.h"
#include "support/gtk/FakePane.h"
#include "ui/EditorBench.h"

namespace mossbright {
namespace {

using test::FakePane;
using test::FileExists;
using test::Find;
using test::ScopedEnv;
using test::ScratchDir;

/// The auto-refresh menu item of mode `index`, found by its name.
Gtk::CheckMenuItem& mnuAutoReload(frmMain& window, int index) {
    return Find<Gtk::CheckMenuItem>(window, "mnuAutoReload(" + std::to_string(index) + ")");
}

class frmMainTest : public testing::Test {
  protected:
    void SetUp() override {
        ClearRoster();
        ForgetTempDir();
        OverrideProgramDirectory(program_.path());
    }
    void TearDown() override { ClearRoster(); }

    std::unique_ptr<frmMain> MakeWindow() {
        auto window = std::make_unique<frmMain>(
            [this] {
                auto pane = std::make_unique<FakePane>();
                const int index = static_cast<int>(panes_.size());
                pane->refreshed = [this, index] { refreshOrder_.push_back(index); };
                panes_.push_back(pane.get());
                return pane;
            },
            frmMain::Commands{[this] { ++editorShown_; }, [this] { ++aboutShown_; },
                              [this] { ++webSiteOpened_; }});
        return window;
    }

    std::array<int, 3> Refreshes() const {
        return {panes_[0]->refreshes, panes_[1]->refreshes, panes_[2]->refreshes};
    }

    ScratchDir runtime_;
    ScopedEnv runtimeVariable_{"XDG_RUNTIME_DIR", runtime_.path()};
    ScratchDir program_;
    std::vector<FakePane*> panes_;
    std::vector<int> refreshOrder_;  ///< the pane of every Refresh, in order
    int editorShown_ = 0, aboutShown_ = 0, webSiteOpened_ = 0;
};

TEST_F(frmMainTest, DesignedStateAtStart) {
    auto window = MakeWindow();
    EXPECT_EQ(window->get_title(), "Mossbright");
    EXPECT_FALSE(window->get_resizable());
    EXPECT_EQ(window->Mode(), 0);
    EXPECT_EQ(window->TickCount(), 0);
    EXPECT_EQ(Find<Gtk::Label>(*window, "Label4").get_text(), "自動更新なし");
    EXPECT_TRUE(window->RefreshTimer().Enabled());
    EXPECT_EQ(window->RefreshTimer().Interval(), 0u);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(mnuAutoReload(*window, k).get_active(), k == 0) << k;
    EXPECT_EQ(mnuAutoReload(*window, 1).get_label(), "15秒(_A)");
    EXPECT_EQ(Find<Gtk::MenuItem>(*window, "mnuReload").get_label(), "今すぐ更新(_R)");
    EXPECT_EQ(Find<Gtk::MenuItem>(*window, "mnuAdd").get_label(), "追加／削除");
    EXPECT_EQ(panes_.size(), 3u);
    EXPECT_EQ(Refreshes(), (std::array<int, 3>{0, 0, 0}));
}

TEST_F(frmMainTest, MenuCommandsRunTheirCommand) {
    auto window = MakeWindow();
    Find<Gtk::MenuItem>(*window, "mnuAdd").activate();
    Find<Gtk::MenuItem>(*window, "mnuVer").activate();
    Find<Gtk::MenuItem>(*window, "mnuWS").activate();
    Find<Gtk::MenuItem>(*window, "mnuWS").activate();
    EXPECT_EQ(editorShown_, 1);
    EXPECT_EQ(aboutShown_, 1);
    EXPECT_EQ(webSiteOpened_, 2);
    EXPECT_EQ(Refreshes(), (std::array<int, 3>{0, 0, 0}));
}

// The auto-refresh state machine, driven step by step: each step is a menu
// click (through the real menu item), a manual refresh or one tick, and is
// followed by the state the window must be in.
TEST_F(frmMainTest, AutoRefreshStateMachine) {
    enum Kind { Choose, Reload, Tick };
    struct Step {
        Kind kind;
        int mode;  ///< for Choose
        int expectedMode;
        unsigned interval;
        int tickCount;
        const char* label;
        int refreshes;  ///< total per pane so far
    };
    const Step steps[] = {
        {Choose, 1, 1, 15000, 0, "自動更新１５秒", 0},
        {Tick, 0, 1, 15000, 0, "自動更新１５秒", 1},
        {Tick, 0, 1, 15000, 0, "自動更新１５秒", 2},
        {Choose, 2, 2, 60000, 0, "自動更新１分", 2},
        {Tick, 0, 2, 60000, 0, "自動更新１分", 3},
        {Choose, 3, 3, 60000, 1, "自動更新５分", 3},
        {Tick, 0, 3, 60000, 2, "自動更新５分", 3},
        {Tick, 0, 3, 60000, 3, "自動更新５分", 3},
        {Reload, 0, 3, 60000, 3, "自動更新５分", 4},  // refreshes, count left alone
        {Tick, 0, 3, 60000, 4, "自動更新５分", 4},
        {Tick, 0, 3, 60000, 5, "自動更新５分", 4},
        {Tick, 0, 3, 60000, 1, "自動更新５分", 5},  // the fifth tick refreshes
        {Tick, 0, 3, 60000, 2, "自動更新５分", 5},
        {Tick, 0, 3, 60000, 3, "自動更新５分", 5},
        {Choose, 3, 3, 60000, 1, "自動更新５分", 5},  // choosing again restarts the count
        {Tick, 0, 3, 60000, 2, "自動更新５分", 5},
        {Tick, 0, 3, 60000, 3, "自動更新５分", 5},
        {Tick, 0, 3, 60000, 4, "自動更新５分", 5},
        {Tick, 0, 3, 60000, 5, "自動更新５分", 5},
        {Tick, 0, 3, 60000, 1, "自動更新５分", 6},
        {Choose, 2, 2, 60000, 0, "自動更新１分", 6},  // from mode 3 to 2: count 0
        {Tick, 0, 2, 60000, 0, "自動更新１分", 7},
        {Choose, 1, 1, 15000, 0, "自動更新１５秒", 7},
        {Choose, 0, 0, 0, 0, "自動更新なし", 7},
        {Reload, 0, 0, 0, 0, "自動更新なし", 8},
    };
    auto window = MakeWindow();
    window->Load();
    int index = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE("step " + std::to_string(index++));
        switch (step.kind) {
            case Choose:
                mnuAutoReload(*window, step.mode).activate();
                break;
            case Reload:
                Find<Gtk::MenuItem>(*window, "mnuReload").activate();
                break;
            case Tick:
                window->Timer1_Timer();
                break;
        }
        EXPECT_EQ(window->Mode(), step.expectedMode);
        EXPECT_EQ(window->RefreshTimer().Interval(), step.interval);
        EXPECT_TRUE(window->RefreshTimer().Enabled());
        EXPECT_EQ(window->TickCount(), step.tickCount);
        EXPECT_EQ(Find<Gtk::Label>(*window, "Label4").get_text(), step.label);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(mnuAutoReload(*window, k).get_active(), k == step.expectedMode) << k;
        }
        EXPECT_EQ(Refreshes(),
                  (std::array<int, 3>{step.refreshes, step.refreshes, step.refreshes}));
    }
}

// The keys desktop programs share, pressed as real key strokes: F5 and
// Ctrl+R refresh as 今すぐ更新 does, Ctrl+W and Ctrl+Q close the window as its
// close box does (the close request is caught here before it ends the test);
// the same letters without Ctrl do neither.
TEST_F(frmMainTest, DesktopKeysRefreshOrCloseAsTheMenuAndTheCloseBoxDo) {
    struct Case {
        const char* keys;
        int refreshes;
        int closeRequests;
    };
    const Case cases[] = {
        {"F5", 1, 0}, {"ctrl+r", 1, 0}, {"ctrl+w", 0, 1}, {"ctrl+q", 0, 1},
        {"r", 0, 0},  {"w", 0, 0},      {"q", 0, 0},      {"ctrl+e", 0, 0},
    };
    auto window = MakeWindow();
    window->Load();
    int closeRequests = 0;
    window->signal_delete_event().connect(
        [&](GdkEventAny*) {
            ++closeRequests;
            return true;
        },
        false);
    window->show();
    test::FocusWindow(*window);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        const std::array<int, 3> before = Refreshes();
        const int closesBefore = closeRequests;
        test::XdoTool({"key", c.keys});
        EXPECT_EQ(Refreshes()[ICQ] - before[ICQ], c.refreshes);
        EXPECT_EQ(Refreshes()[Yahoo] - before[Yahoo], c.refreshes);
        EXPECT_EQ(Refreshes()[Odigo] - before[Odigo], c.refreshes);
        EXPECT_EQ(closeRequests - closesBefore, c.closeRequests);
        EXPECT_EQ(window->Mode(), 0);
        EXPECT_EQ(editorShown_ + aboutShown_ + webSiteOpened_, 0);
    }
}

TEST_F(frmMainTest, LoadReadsSettingsWritesPagesAndNavigatesInOrder) {
    ASSERT_TRUE(AddContact(ICQ, "101", "Taro"));
    ASSERT_TRUE(AddContact(Odigo, "303", "Hanako"));
    ASSERT_TRUE(SaveSettingsIn(program_.path()).ok());
    ClearRoster();
    auto window = MakeWindow();
    window->Load();
    EXPECT_EQ(Roster[ICQ].Count, 1);
    EXPECT_EQ(Roster[Odigo].Name[0], "Hanako");
    const std::string dir = runtime_.path() + "/mossbright/";
    EXPECT_EQ(TempDir, dir);
    for (Network network : AllNetworks) {
        const std::string page = dir + PageFileNames[network];
        EXPECT_TRUE(FileExists(page)) << page;
        EXPECT_EQ(panes_[network]->navigated, std::vector<std::string>{page});
        EXPECT_FALSE(panes_[network]->message);
    }
    EXPECT_EQ(Refreshes(), (std::array<int, 3>{0, 0, 0}));
}

// A directory standing where the Yahoo! Japan page belongs makes that page
// fail; the ICQ page is shown, the failed page's pane names the file and the
// reason, and the pane after it says that its page was never attempted.
// Neither pane loads anything.
// Every refresh, whoever asks for it, goes through WebBrowser1, then 2,
// then 3.
TEST_F(frmMainTest, RefreshPanesGoesThroughThePanesInOrder) {
    auto window = MakeWindow();
    window->Load();
    refreshOrder_.clear();
    window->RefreshPanes();
    Find<Gtk::MenuItem>(*window, "mnuReload").activate();
    window->mnuAutoReload_Click(1);
    window->Timer1_Timer();
    EXPECT_EQ(refreshOrder_, (std::vector<int>{0, 1, 2, 0, 1, 2, 0, 1, 2}));
}

TEST_F(frmMainTest, PagesThatCannotBeWrittenShowALineInTheirPane) {
    const std::string dir = runtime_.path() + "/mossbright/";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir + "yahoolist.htm").c_str(), 0700), 0);
    auto window = MakeWindow();
    window->Load();
    EXPECT_EQ(panes_[ICQ]->navigated, std::vector<std::string>{dir + "icqlist.htm"});
    EXPECT_FALSE(panes_[ICQ]->message);
    const std::array<std::pair<Network, const char*>, 2> reasons = {{
        {Yahoo, "directory"},
        {Odigo, "earlier page"},
    }};
    for (auto [network, reason] : reasons) {
        EXPECT_TRUE(panes_[network]->navigated.empty()) << PageFileNames[network];
        ASSERT_TRUE(panes_[network]->message);
        const std::string& text = *panes_[network]->message;
        EXPECT_EQ(text.rfind(dir + PageFileNames[network] + ": ", 0), 0u) << text;
        EXPECT_NE(text.find(reason), std::string::npos) << text;
    }

    // Once the way is clear the page is missing: the next refresh writes the
    // pages again and shows them.
    ASSERT_EQ(rmdir((dir + "yahoolist.htm").c_str()), 0);
    window->RefreshPanes();
    for (Network network : {Yahoo, Odigo}) {
        EXPECT_EQ(panes_[network]->navigated,
                  std::vector<std::string>{dir + PageFileNames[network]});
    }
}

// What the pane would read must be the file the program wrote: a page
// replaced by a link to another file, or by another file, is not loaded.
TEST_F(frmMainTest, APageReplacedAfterItWasWrittenIsNotLoaded) {
    auto window = MakeWindow();
    window->Load();
    const std::string victim = program_.file("victim.txt");
    test::WriteFile(victim, "another file");
    const std::string icq = TempDir + "icqlist.htm";
    const std::string yahoo = TempDir + "yahoolist.htm";
    ASSERT_EQ(unlink(icq.c_str()), 0);
    ASSERT_EQ(symlink(victim.c_str(), icq.c_str()), 0);
    ASSERT_EQ(unlink(yahoo.c_str()), 0);
    test::WriteFile(yahoo, "planted");

    window->RefreshPanes();

    for (Network network : {ICQ, Yahoo}) {
        ASSERT_TRUE(panes_[network]->message) << PageFileNames[network];
        EXPECT_NE(panes_[network]->message->find("not the page this program wrote"),
                  std::string::npos)
            << *panes_[network]->message;
        EXPECT_EQ(panes_[network]->refreshes, 0);
    }
    EXPECT_EQ(panes_[Odigo]->refreshes, 1);
}

// The editor's Save rewrites the pages, then refreshes the panes: a page
// that fails then shows its own reason in its pane, and the page after it,
// never attempted, says so instead of showing its stale contents.
TEST_F(frmMainTest, AFailedRewriteShowsEachPanesOwnReason) {
    auto window = MakeWindow();
    window->Load();
    const std::string yahoo = TempDir + "yahoolist.htm";
    ASSERT_EQ(unlink(yahoo.c_str()), 0);
    ASSERT_EQ(mkdir(yahoo.c_str(), 0700), 0);

    EXPECT_EQ(WritePages(), SystemFailure(EISDIR, yahoo));
    window->RefreshPanes();

    EXPECT_FALSE(panes_[ICQ]->message);
    EXPECT_EQ(panes_[ICQ]->refreshes, 1);
    ASSERT_TRUE(panes_[Yahoo]->message);
    EXPECT_EQ(*panes_[Yahoo]->message, yahoo + ": " + g_strerror(EISDIR));
    ASSERT_TRUE(panes_[Odigo]->message);
    EXPECT_EQ(*panes_[Odigo]->message,
              TempDir + "odigolist.htm: not written, because an earlier page could not be");
    EXPECT_EQ(panes_[Yahoo]->refreshes + panes_[Odigo]->refreshes, 0);
}

TEST_F(frmMainTest, UnloadDeletesThePagesAndEndsWithStatusZero) {
    auto window = MakeWindow();
    window->Load();
    ASSERT_TRUE(FileExists(TempDir + "icqlist.htm"));
    EXPECT_EQ(test::RunInChild([&]() -> int { window->Unload(); }), 0);
    for (const char* page : PageFileNames) EXPECT_FALSE(FileExists(TempDir + page)) << page;
}

}  // namespace
}  // namespace mossbright
