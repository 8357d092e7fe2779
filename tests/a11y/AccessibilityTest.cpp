// The windows as a screen reader meets them: each window's tree read over
// AT-SPI by a reader in a process of its own, with roles, names,
// descriptions and relations of the controls that need more than their
// text, in Japanese like the rest of the interface.
#include <glibmm/main.h>
#include <glibmm/spawn.h>
#include <gtkmm/messagedialog.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "platform/gtk/Shell.h"
#include "roster/Roster.h"
#include "support/ScopedEnv.h"
#include "support/session/IndicatorServer.h"
#include "ui/AboutTexts.h"
#include "ui/EditorBench.h"
#include "ui/ProgramPanes.h"
#include "ui/frmMain.h"
#include "ui/frmVer.h"

namespace mossbright::test {
namespace {

/// One accessible as the reader wrote it.
struct Accessible {
    int id = -1;
    std::string role, name, description;
    std::set<std::string> states, actions;
    std::map<std::string, std::vector<int>> relations;

    bool Has(const std::string& state) const { return states.count(state) > 0; }
    std::vector<int> Related(const std::string& type) const {
        auto found = relations.find(type);
        return found != relations.end() ? found->second : std::vector<int>{};
    }
};

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) parts.push_back(part);
    return parts;
}

std::string Join(const std::set<std::string>& words) {
    std::string text;
    for (const std::string& w : words) text += (text.empty() ? "" : ",") + w;
    return text;
}

/// A window's tree.
class Tree {
  public:
    explicit Tree(const std::string& file) {
        std::ifstream in(file);
        std::string line;
        while (std::getline(in, line)) {
            std::vector<std::string> fields = Split(line, '\t');
            fields.resize(7);
            Accessible a;
            a.id = std::stoi(fields[0]);
            a.role = fields[1];
            a.name = fields[2];
            a.description = fields[3];
            for (const std::string& s : Split(fields[4], ',')) a.states.insert(s);
            for (const std::string& s : Split(fields[5], ',')) a.actions.insert(s);
            for (const std::string& relation : Split(fields[6], ';')) {
                const std::size_t colon = relation.find(':');
                for (const std::string& id : Split(relation.substr(colon + 1), ',')) {
                    a.relations[relation.substr(0, colon)].push_back(
                        id == "outside" ? -1 : std::stoi(id));
                }
            }
            nodes_.push_back(a);
        }
    }

    bool empty() const { return nodes_.empty(); }
    const Accessible& operator[](int id) const { return nodes_.at(id); }

    /// The one accessible of `role` called `name`; an empty one, and a
    /// failure, when there is none or more than one.
    const Accessible& Find(const std::string& role, const std::string& name) const {
        const Accessible* match = nullptr;
        int count = 0;
        for (const Accessible& a : nodes_) {
            if (a.role == role && a.name == name) {
                match = &a;
                ++count;
            }
        }
        if (count == 1) return *match;
        ADD_FAILURE() << count << " accessibles of role " << role << " named " << name << "\n"
                      << Listing();
        static const Accessible none;
        return none;
    }

    std::vector<Accessible> OfRole(const std::string& role) const {
        std::vector<Accessible> found;
        for (const Accessible& a : nodes_)
            if (a.role == role) found.push_back(a);
        return found;
    }

    std::string Listing() const {
        std::string text;
        for (const Accessible& a : nodes_) {
            text += std::to_string(a.id) + " " + a.role + " \"" + a.name + "\" " + Join(a.states) +
                    "\n";
        }
        return text;
    }

  private:
    std::vector<Accessible> nodes_;
};

class RecordingOpener : public Opener {
  public:
    bool Open(const std::string& uri) override {
        opened.push_back(uri);
        return true;
    }
    std::vector<std::string> opened;
};

class AccessibilityTest : public EditorBench {
  protected:
    /// Reads the window titled `title` of this process over AT-SPI while
    /// this process goes on answering; then, when `act` names a role and a
    /// name, has the reader perform that accessible's first action.
    Tree Read(const std::string& title, const std::vector<std::string>& act = {}) {
        const std::string out = runtimeDir.file("tree.txt");
        std::vector<std::string> argv = {ATSPI_TREE, std::to_string(getpid()), title, out};
        argv.insert(argv.end(), act.begin(), act.end());
        Glib::Pid pid = 0;
        Glib::spawn_async("", argv, Glib::SPAWN_DO_NOT_REAP_CHILD, Glib::SlotSpawnChildSetup(),
                          &pid);
        bool ended = false;
        int status = -1;
        Glib::signal_child_watch().connect(
            [&](Glib::Pid, int childStatus) {
                ended = true;
                status = childStatus;
            },
            pid);
        if (!WaitFor([&] { return ended; }, 20000)) {
            kill(pid, SIGKILL);
            WaitFor([&] { return ended; }, 20000);
            ADD_FAILURE() << "the reader did not finish";
        }
        Glib::spawn_close_pid(pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "reader status " << status;
        Tree tree(out);
        EXPECT_FALSE(tree.empty());
        return tree;
    }

    /// Expects `target` to be labelled by `label` and named by it, and
    /// `label` to be the label for `target`.
    static void ExpectLabelled(const Accessible& target, const Accessible& label) {
        EXPECT_EQ(target.Related("labelled-by"), std::vector<int>{label.id});
        const std::vector<int> labels = label.Related("label-for");
        EXPECT_NE(std::find(labels.begin(), labels.end(), target.id), labels.end());
        EXPECT_EQ(target.name, label.name);
    }

    /// The one accessible that `label` is the label for.
    static const Accessible& LabelledBy(const Tree& tree, const Accessible& label) {
        const std::vector<int> targets = label.Related("label-for");
        EXPECT_EQ(targets.size(), 1u) << label.name;
        static const Accessible none;
        return targets.size() == 1 && targets[0] >= 0 ? tree[targets[0]] : none;
    }

    static void ExpectNoLabelTakesTheFocus(const Tree& tree) {
        for (const Accessible& label : tree.OfRole("label")) {
            EXPECT_FALSE(label.Has("focusable")) << label.name;
        }
    }
};

TEST_F(AccessibilityTest, MainWindowPanesAreLabelledByTheirHeadingsAndLabel4ReadsTheMode) {
    AddContact(ICQ, "101", "Taro");
    AddContact(Yahoo, "yamada", "山田");
    // The pictures come from a local stand-in, never from the network.
    IndicatorServer server;
    ScopedEnv proxy("http_proxy", server.ProxyUrl());
    ProgramPanes panes;
    frmMain main([&] { return panes.Create(); }, frmMain::Commands{});
    main.Load();
    main.show();
    FocusWindow(main);

    const Tree tree = Read("Mossbright");
    for (const char* heading : {"ICQ", "Yahoo! Japan", "Odigo"}) {
        SCOPED_TRACE(heading);
        const Accessible& label = tree.Find("label", heading);
        const Accessible& pane = LabelledBy(tree, label);
        EXPECT_EQ(pane.role, "panel");
        ExpectLabelled(pane, label);
        // Tab lands on the page itself: a document named like its pane.
        EXPECT_TRUE(tree.Find("document frame", heading).Has("focusable"));
    }
    // Each contact is a line of its own with the contact's name, and its
    // picture says whose it is; nothing says whether the contact is online.
    tree.Find("paragraph", "Taro");
    tree.Find("image", "ICQ 101");
    tree.Find("paragraph", "山田");
    tree.Find("image", "Yahoo! Japan yamada");
    tree.Find("label", "自動更新なし");
    // The etched rule is two one-pixel lines, as in the about window.
    EXPECT_EQ(tree.OfRole("separator").size(), 2u);
    EXPECT_TRUE(tree.OfRole("drawing area").empty());
    ExpectNoLabelTakesTheFocus(tree);

    // The mode's label reads as it shows.
    main.mnuAutoReload_Click(3);
    Read("Mossbright").Find("label", "自動更新５分");
}

TEST_F(AccessibilityTest, EditorListsAreLabelledByTheirHeadingsAndEachMinusNamesItsList) {
    AddContact(ICQ, "101", "Taro");
    Editor().show();
    FocusWindow(Editor());

    const Tree tree = Read("追加／削除");
    struct Column {
        const char* heading;
        const char* button;
    };
    for (const Column& column :
         {Column{"ICQ", "ICQから削除"}, {"Yahoo!", "Yahoo!から削除"}, {"Odigo", "Odigoから削除"}}) {
        SCOPED_TRACE(column.heading);
        const Accessible& heading = tree.Find("label", column.heading);
        const Accessible& list = LabelledBy(tree, heading);
        ExpectLabelled(list, heading);
        EXPECT_EQ(list.role, "table");
        EXPECT_TRUE(list.Has("focusable"));
        tree.Find("table column header", column.heading);
        const Accessible& minus = tree.Find("push button", column.button);
        EXPECT_EQ(minus.description, "削除");
        EXPECT_EQ(minus.Related("controller-for"), std::vector<int>{list.id});
        EXPECT_EQ(list.Related("controlled-by"), std::vector<int>{minus.id});
    }
    for (const char* button : {"保存", "ユーザ追加", "キャンセル"})
        tree.Find("push button", button);
    EXPECT_TRUE(tree.Find("push button", "保存").Has("focused"));
    ExpectNoLabelTakesTheFocus(tree);
}

TEST_F(AccessibilityTest, AddDialogBoxesAreLabelledAndTheIdentifierFollowsTheChosenOption) {
    Dialog().show();
    FocusWindow(Dialog());

    // A screen reader picks Yahoo! Japan once it has read the dialog.
    const Tree before = Read("追加", {"radio button", "Yahoo! Japan ID"});
    const Accessible& icq = before.Find("radio button", "ICQ UIN");
    ExpectLabelled(LabelledBy(before, icq), icq);
    EXPECT_EQ(LabelledBy(before, icq).role, "text");
    EXPECT_TRUE(LabelledBy(before, icq).Has("focused"));
    const Accessible& name = before.Find("label", "Name");
    ExpectLabelled(LabelledBy(before, name), name);
    EXPECT_EQ(LabelledBy(before, name).role, "text");
    ExpectNoLabelTakesTheFocus(before);

    ASSERT_TRUE(WaitFor([&] { return Find<Gtk::RadioButton>(Dialog(), "Option1(1)").get_active(); },
                        20000));
    const Tree after = Read("追加");
    const Accessible& yahoo = after.Find("radio button", "Yahoo! Japan ID");
    const Accessible& identifier = LabelledBy(after, yahoo);
    ExpectLabelled(identifier, yahoo);
    EXPECT_TRUE(identifier.Has("focusable"));
    EXPECT_EQ(identifier.role, "text");
    EXPECT_TRUE(after.Find("radio button", "ICQ UIN").Related("label-for").empty());
}

// A screen reader reads a dialog's contents as it opens, and a frame's
// title alone; the three secondary windows are dialogs, the main window a
// frame.
TEST_F(AccessibilityTest, SecondaryWindowsReadAsDialogsAndTheMainWindowAsAFrame) {
    RecordingOpener opener;
    frmVer about(opener);
    ProgramPanes panes;
    frmMain main([&] { return panes.Create(); }, frmMain::Commands{});
    struct Case {
        Gtk::Window& window;
        const char* title;
        const char* role;
    };
    for (const Case& c : {Case{Editor(), "追加／削除", "dialog"}, Case{Dialog(), "追加", "dialog"},
                          Case{about, "製品情報", "dialog"}, Case{main, "Mossbright", "frame"}}) {
        SCOPED_TRACE(c.title);
        c.window.show();
        FocusWindow(c.window);
        const Tree tree = Read(c.title);
        if (tree.empty()) continue;
        EXPECT_EQ(tree[0].role, c.role);
        EXPECT_EQ(tree[0].name, c.title);
        c.window.hide();
    }
}

// The failure message is read by its title, as it shows on the screen,
// rather than by the generic name of its kind.
TEST_F(AccessibilityTest, WriteFailureMessageIsAnAlertNamedByItsTitle) {
    Editor().show();
    WhileShown([&] { ShowWriteFailure(Editor(), "/some/dir/mb.inf", "No space left on device"); },
               [&] {
                   const Tree tree = Read("Mossbright");
                   if (!tree.empty()) {
                       EXPECT_EQ(tree[0].role, "alert");
                       EXPECT_EQ(tree[0].name, "Mossbright");
                       tree.Find("label", "ファイルに書き込めませんでした。");
                   }
                   for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
                       if (auto* m = dynamic_cast<Gtk::MessageDialog*>(window))
                           m->response(Gtk::RESPONSE_OK);
                   }
               });
}

// A line of the editor's lists can be selected and nothing more: it offers
// no action, since the editor gives a click or a double click on a line no
// command.
TEST_F(AccessibilityTest, EditorListLinesOfferNoAction) {
    AddContact(ICQ, "101", "Taro");
    AddContact(Yahoo, "yamada", "山田");
    AddContact(Odigo, "303", "Jiro");
    Editor().show();
    FocusWindow(Editor());

    const Tree tree = Read("追加／削除");
    const std::vector<Accessible> cells = tree.OfRole("table cell");
    std::set<std::string> lines;
    for (const Accessible& cell : cells) {
        lines.insert(cell.name);
        EXPECT_EQ(Join(cell.actions), "") << cell.name;
    }
    EXPECT_EQ(lines, (std::set<std::string>{"101 Taro", "yamada 山田", "303 Jiro"}));
}

TEST_F(AccessibilityTest, AboutMailAddressIsALinkAScreenReaderCanFollowWithoutFocus) {
    RecordingOpener opener;
    frmVer about(opener);
    about.show();
    FocusWindow(about);

    const Tree tree = Read("製品情報", {"link", AuthorMailAddress});
    const Accessible& link = tree.Find("link", AuthorMailAddress);
    EXPECT_EQ(link.actions, std::set<std::string>{"click"});
    EXPECT_FALSE(link.Has("focusable"));
    const Accessible& logo = tree.Find("icon", "製作者のロゴ");
    EXPECT_FALSE(logo.Has("focusable"));
    for (const char* text :
         {"Mossbright", "Version 1.00", CopyrightLine, AuthorName, UsageNotice}) {
        tree.Find("label", text);
    }
    EXPECT_TRUE(tree.Find("push button", "OK").Has("focused"));
    EXPECT_EQ(tree.OfRole("separator").size(), 2u);
    EXPECT_TRUE(tree.OfRole("drawing area").empty());
    ExpectNoLabelTakesTheFocus(tree);

    ASSERT_TRUE(WaitFor([&] { return !opener.opened.empty(); }, 20000));
    EXPECT_EQ(opener.opened, std::vector<std::string>{AuthorMailUri()});
    EXPECT_TRUE(about.is_visible());
}

}  // namespace
}  // namespace mossbright::test
