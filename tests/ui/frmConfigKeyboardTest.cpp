// A person's way through the editor: the Edit menu by its access key, Tab
// between controls, typing into the text boxes, Space and Enter on buttons,
// all as real key strokes through the X server.
#include <glibmm/main.h>

#include <chrono>

#include "pages/StatusPages.h"
#include "pages/TempDir.h"
#include "roster/Roster.h"
#include "roster/SettingsFile.h"
#include "support/gtk/FakePane.h"
#include "ui/EditorBench.h"
#include "ui/frmMain.h"

namespace mossbright::test {
namespace {

/// One step of the person's script: once `ready` holds, `act` sends keys.
/// It does not wait for them to be handled (AfterKeys::Return): the handling
/// may open a modal window, whose loop must not run inside a step.
struct Step {
    // Goes into the failure message as "stuck before: ...", so it names the step that was waiting
    // to run, not the last one that ran.
    const char* what;
    // Polled on every timer tick until it returns true, so it can run many times. Whatever it
    // writes must bear repeating, as the assignment to `deleted` below does.
    std::function<bool()> ready;
    std::function<void()> act;
};

using frmConfigKeyboardTest = EditorBench;

TEST_F(frmConfigKeyboardTest, PersonAddsAndDeletesWithTheKeyboardAndSaves) {
    // Two ICQ contacts, so that one deletion brings the count down to 1, which a later step waits
    // for.
    WriteFile(programDir.file(SettingsFileName),
              SettingsText({{{"101", "Taro"}, {"202", "Jiro"}}, {}, {}}));
    std::vector<FakePane*> panes;
    std::unique_ptr<frmMain> main;
    // These callbacks hold `main` by reference while it is still null, so they must not run before
    // the assignment below.
    windows = std::make_unique<EditorWindows>(
        [&] { main->RefreshPanes(); },
        [this](Gtk::Window&, const std::string& path, const std::string&) {
            reportedPaths.push_back(path);
        });
    main = std::make_unique<frmMain>(
        [&] {
            auto pane = std::make_unique<FakePane>();
            // Returning the pane hands its ownership to the window. The raw pointers stay usable
            // only while the window keeps its panes, so the checks on them come before
            // main.reset().
            panes.push_back(pane.get());
            return pane;
        },
        frmMain::Commands{[&] { windows->ShowEditor(main.get()); }, {}, {}});
    main->Load();
    main->show();

    // A window remembers its focus widget even while another window is active, but key strokes go
    // to the active one. Both conditions must hold before a key is sent.
    auto focusIs = [](Gtk::Window& window, const char* name) {
        return window.is_active() && window.get_focus() == FindWidget(window, name);
    };
    // Looked up anew at each use, because neither window has been opened when the script is built.
    // The steps that wait for one to appear ask Exists() before they call this.
    auto editor = [&]() -> Gtk::Window& { return windows->Editor().Get(); };
    auto dialog = [&]() -> Gtk::Window& { return windows->AddDialog().Get(); };
    auto text = [&](const char* box) { return Find<Gtk::Entry>(dialog(), box).get_text(); };
    // The script does not assume which row Down will select. The row is recorded before the
    // deletion, and the expected results are derived from it.
    int deleted = -1;

    // Each `ready` checks what the previous step's keys achieved, so the order of the steps is
    // part of the test. For example, Tab leaves Text1 only after the box holds "12345"; sent
    // earlier, it could overtake the typing check.
    const std::vector<Step> script = {
        {"main window shown", [&] { return main->get_mapped(); }, [&] { main->present(); }},
        {"Alt+E", [&] { return main->is_active(); },
         [&] {
             XdoTool({"key", "alt+e"}, AfterKeys::Return);
         }},
        {"Enter on 追加／削除", [&] { return Find<Gtk::MenuItem>(*main, "mnuAdd").get_mapped(); },
         [&] {
             XdoTool({"key", "Return"}, AfterKeys::Return);
         }},
        {"editor shown", [&] { return windows->Editor().Exists() && editor().get_mapped(); },
         [&] { editor().present(); }},
        {"Tab to ユーザ追加", [&] { return focusIs(editor(), "Command1"); },
         [&] {
             XdoTool({"key", "Tab"}, AfterKeys::Return);
         }},
        {"Space on ユーザ追加", [&] { return focusIs(editor(), "Command2"); },
         [&] {
             XdoTool({"key", "space"}, AfterKeys::Return);
         }},
        {"dialog shown", [&] { return windows->AddDialog().Exists() && dialog().get_mapped(); },
         [&] { dialog().present(); }},
        {"type the identifier", [&] { return focusIs(dialog(), "Text1"); },
         [&] {
             XdoTool({"type", "12345"}, AfterKeys::Return);
         }},
        {"Tab to the options", [&] { return text("Text1") == "12345"; },
         [&] {
             XdoTool({"key", "Tab"}, AfterKeys::Return);
         }},
        {"Down to Yahoo! Japan", [&] { return focusIs(dialog(), "Option1(0)"); },
         [&] {
             XdoTool({"key", "Down"}, AfterKeys::Return);
         }},
        {"Tab to 追加",
         [&] {
             // Focus alone is not enough: Down must also select the option, since the contact is
             // expected under Yahoo at the end.
             return focusIs(dialog(), "Option1(1)") &&
                    Find<Gtk::RadioButton>(dialog(), "Option1(1)").get_active();
         },
         [&] {
             XdoTool({"key", "Tab"}, AfterKeys::Return);
         }},
        {"Tab to キャンセル", [&] { return focusIs(dialog(), "Command1"); },
         [&] {
             XdoTool({"key", "Tab"}, AfterKeys::Return);
         }},
        {"Tab to the name", [&] { return focusIs(dialog(), "Command2"); },
         [&] {
             XdoTool({"key", "Tab"}, AfterKeys::Return);
         }},
        {"type the name", [&] { return focusIs(dialog(), "Text2"); },
         [&] {
             XdoTool({"type", "Hanako Y"}, AfterKeys::Return);
         }},
        {"Shift+Tab twice to 追加", [&] { return text("Text2") == "Hanako Y"; },
         [&] {
             // The dialog's Tab order is Text1, options, Command1, Command2, Text2. The name box
             // is therefore filled last, and two steps back from it reach Command1.
             XdoTool({"key", "shift+Tab", "shift+Tab"}, AfterKeys::Return);
         }},
        {"Space on 追加", [&] { return focusIs(dialog(), "Command1"); },
         [&] {
             XdoTool({"key", "space"}, AfterKeys::Return);
         }},
        // Without a window manager nobody hands the focus back to the
        // editor when the dialog goes; a window manager would.
        {"dialog hidden", [&] { return !dialog().is_visible(); }, [&] { editor().present(); }},
        {"Tab three times to List1", [&] { return focusIs(editor(), "Command2"); },
         [&] {
             // The key counts in the editor fit one order: List1 is three Tabs after Command2,
             // DelButton(0) is two before List1 and so one after Command2, and Command1 is two
             // before DelButton(0).
             XdoTool({"key", "Tab", "Tab", "Tab"}, AfterKeys::Return);
         }},
        {"Down in List1", [&] { return focusIs(editor(), "List1"); },
         [&] {
             XdoTool({"key", "Down"}, AfterKeys::Return);
         }},
        {"Shift+Tab twice to the ICQ -",
         [&] {
             // No row is selected until Down has been handled; returning false makes the timer ask
             // again.
             const auto rows = Find<Gtk::ListViewText>(editor(), "List1").get_selected();
             if (rows.empty()) return false;
             deleted = rows.front();
             return true;
         },
         [&] {
             XdoTool({"key", "shift+Tab", "shift+Tab"}, AfterKeys::Return);
         }},
        {"Space on -", [&] { return focusIs(editor(), "DelButton(0)"); },
         [&] {
             XdoTool({"key", "space"}, AfterKeys::Return);
         }},
        {"Shift+Tab twice to 保存", [&] { return Roster[ICQ].Count == 1; },
         [&] {
             XdoTool({"key", "shift+Tab", "shift+Tab"}, AfterKeys::Return);
         }},
        {"Enter on 保存", [&] { return focusIs(editor(), "Command1"); },
         [&] {
             XdoTool({"key", "Return"}, AfterKeys::Return);
         }},
        {"editor hidden", [&] { return !editor().is_visible(); }, [] {}},
    };

    // The steps run from a timer, which keeps ticking inside the modal
    // windows' loops; so does the deadline that gives up on a stuck step.
    std::size_t next = 0;
    bool gaveUp = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    sigc::connection runner = Glib::signal_timeout().connect(
        [&] {
            // While a modal window is open, its loop runs inside Drain, and the test body cannot
            // go on until that loop ends. Hiding all toplevels is the way out of it.
            if (std::chrono::steady_clock::now() > deadline) {
                gaveUp = true;
                for (Gtk::Window* window : Gtk::Window::list_toplevels()) window->hide();
                return false;
            }
            // At most one step runs per tick. `next` moves on before `act` is called, and the
            // timer stops itself once the last step has run.
            if (next < script.size() && script[next].ready()) script[next++].act();
            return next < script.size();
        },
        30);
    while (next < script.size() && !gaveUp) Drain(10);
    runner.disconnect();
    // `next` still points at the step whose `ready` never held. The index is in range, because the
    // timer ends without giving up once `next` reaches the script's size.
    ASSERT_FALSE(gaveUp) << "stuck before: " << script[next].what;

    ASSERT_TRUE(deleted == 0 || deleted == 1);
    // Row 0 was 101 Taro, so deleting it keeps 202 Jiro; deleting row 1 keeps Taro.
    const std::pair<std::string, std::string> kept =
        deleted == 0 ? std::pair{"202", "Jiro"} : std::pair{"101", "Taro"};
    EXPECT_EQ(SettingsBytes(), SettingsText({{kept}, {{"12345", "Hanako Y"}}, {}}));
    EXPECT_EQ(Lines(ICQ), std::vector<std::string>{kept.first + " " + kept.second});
    EXPECT_EQ(Lines(Yahoo), std::vector<std::string>{"12345 Hanako Y"});
    EXPECT_EQ(EditPending, 0);
    EXPECT_NE(Page(Yahoo).find("12345"), std::string::npos);
    ASSERT_EQ(panes.size(), 3u);
    // One refresh per pane, from saving; the added contact and the deletion cause none of their
    // own.
    for (FakePane* pane : panes) EXPECT_EQ(pane->refreshes, 1);
    EXPECT_TRUE(reportedPaths.empty());
    // `windows` belongs to the fixture and would outlive the locals its callbacks refer to, so it
    // is destroyed here, ahead of `main`.
    windows.reset();
    main.reset();
    Drain();
}

}  // namespace
}  // namespace mossbright::test
