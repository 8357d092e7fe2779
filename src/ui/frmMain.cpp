#include "ui/frmMain.h"

#include "pages/StatusPages.h"
#include "platform/gtk/Accessible.h"
#include "platform/gtk/FormLayout.h"
#include "platform/gtk/Mnemonic.h"
#include "platform/gtk/Resources.h"
#include "platform/system/Program.h"
#include "platform/system/ProgramDirectory.h"
#include "roster/SettingsFile.h"

namespace mossbright {
namespace {

// Client area in twips, and the etched rule's length, which runs on past
// its right edge.
constexpr int ClientWidth = 6510;
constexpr int ClientHeight = 3645;
constexpr int RuleLength = 6600;

struct Placement {
    int left, top, width, height;
};
constexpr std::array<Placement, NetworkCount> PanePlacements = {{
    {240, 360, 1455, 3015},
    {1920, 360, 1455, 3015},
    {3600, 360, 2655, 3015},
}};

// The accelerator of Ctrl+W and Ctrl+Q, called with the window that holds
// the accelerator group.
gboolean CloseOnKey(GtkAccelGroup*, GObject* window, guint, GdkModifierType, gpointer) {
    gtk_window_close(GTK_WINDOW(window));
    return TRUE;
}

}  // namespace

frmMain::frmMain(const PaneFactory& makePane, Commands commands)
    : commands_(std::move(commands)),
      Timer1([this] { Timer1_Timer(); }),
      form_(ClientWidth, ClientHeight) {
    for (auto& pane : panes_) pane = makePane();
    set_title("Mossbright");
    KeepFrameFixed(*this);
    set_type_hint(Gdk::WINDOW_TYPE_HINT_NORMAL);
    set_skip_taskbar_hint(false);
    set_icon_list(ProgramIcons());
    BuildMenus();
    BuildForm();
    BuildTabOrder();
    DescribeForScreenReaders();
    layout_.pack_start(menuBar_, Gtk::PACK_SHRINK);
    layout_.pack_start(form_, Gtk::PACK_SHRINK);
    add(layout_);
    signal_delete_event().connect([this](GdkEventAny*) -> bool { Unload(); });
    // As designed: enabled with interval 0, so silent until a mode is chosen.
    Timer1.SetEnabled(true);
    show_all_children();
}

void frmMain::BuildMenus() {
    auto setUp = [](Gtk::MenuItem& item, const std::string& name, const char* caption) {
        item.set_name(name);
        item.set_label(MnemonicCaption(caption));
        item.set_use_underline(true);
    };
    setUp(mnuEdit, "mnuEdit", "編集(&E)");
    setUp(mnuAdd, "mnuAdd", "追加／削除");
    setUp(mnuView, "mnuView", "表示(&V)");
    setUp(mnuAutoRe, "mnuAutoRe", "自動更新(&A)");
    setUp(mnuReload, "mnuReload", "今すぐ更新(&R)");
    setUp(mnuHelp, "mnuHelp", "ヘルプ(&H)");
    setUp(mnuWS, "mnuWS", "north quill Web site(&H)");
    setUp(mnuVer, "mnuVer", "バージョン情報(&A)");

    editMenu_.append(mnuAdd);
    mnuEdit.set_submenu(editMenu_);

    for (int k = 0; k < static_cast<int>(mnuAutoReload.size()); ++k) {
        Gtk::CheckMenuItem& item = mnuAutoReload[k];
        setUp(item, "mnuAutoReload(" + std::to_string(k) + ")", AutoReloadModes[k].menuCaption);
        item.set_active(k == 0);
        item.signal_activate().connect([this, k] {
            if (!settingChecks_) mnuAutoReload_Click(k);
        });
        autoReMenu_.append(item);
    }
    mnuAutoRe.set_submenu(autoReMenu_);
    viewMenu_.append(mnuAutoRe);
    viewMenu_.append(mnuReload);
    mnuView.set_submenu(viewMenu_);
    helpMenu_.append(mnuWS);
    helpMenu_.append(mnuVer);
    mnuHelp.set_submenu(helpMenu_);

    menuBar_.append(mnuEdit);
    menuBar_.append(mnuView);
    menuBar_.append(mnuHelp);

    auto run = [](const std::function<void()>& command) {
        if (command) command();
    };
    mnuAdd.signal_activate().connect([this, run] { run(commands_.showEditor); });
    mnuReload.signal_activate().connect([this] { mnuReload_Click(); });
    mnuWS.signal_activate().connect([this, run] { run(commands_.openWebSite); });
    mnuVer.signal_activate().connect([this, run] { run(commands_.showAbout); });
    BuildKeys();
}

void frmMain::BuildKeys() {
    // The keys desktop programs share. F5 and Ctrl+R are 今すぐ更新's own,
    // shown beside it; Ctrl+W and Ctrl+Q ask the window to close, the very
    // request its close box sends, so that closing takes one road.
    keys_ = Gtk::AccelGroup::create();
    add_accel_group(keys_);
    mnuReload.add_accelerator("activate", keys_, GDK_KEY_F5, Gdk::ModifierType(0),
                              Gtk::ACCEL_VISIBLE);
    mnuReload.add_accelerator("activate", keys_, GDK_KEY_r, Gdk::CONTROL_MASK, Gtk::ACCEL_VISIBLE);
    for (guint key : {GDK_KEY_w, GDK_KEY_q}) {
        gtk_accel_group_connect(keys_->gobj(), key, GDK_CONTROL_MASK, GtkAccelFlags(0),
                                g_cclosure_new(G_CALLBACK(CloseOnKey), nullptr, nullptr));
    }
}

void frmMain::BuildForm() {
    // The rule's shadow line runs along the top edge, its highlight one
    // pixel (15 twips) under it.
    Line2.set_name("Line2");
    Line1.set_name("Line1");
    form_.PlaceEtchedRule(Line2, Line1, 0, RuleLength, 15);

    const std::array<std::pair<Gtk::Label*, const char*>, 4> captions = {{
        {&Label1, "ICQ"},
        {&Label2, "Yahoo! Japan"},
        {&Label3, "Odigo"},
        {&Label4, AutoReloadModes[0].label},
    }};
    for (int k = 0; k < static_cast<int>(captions.size()); ++k) {
        auto [label, caption] = captions[k];
        label->set_name("Label" + std::to_string(k + 1));
        label->set_text(caption);
        label->set_xalign(0);
        label->set_yalign(0);
        // The captions are set in the small dialog font the layout was
        // measured in, so that each fits its place.
        UseDialogFont(*label);
    }
    form_.Place(Label1, 360, 120, 615, 255);
    form_.Place(Label2, 2040, 120, 1335, 255);
    form_.Place(Label3, 3720, 120, 735, 255);
    form_.Place(Label4, 5040, 120, 1215, 255);
    for (Network network : AllNetworks) {
        const Placement& p = PanePlacements[network];
        panes_[network]->widget().set_name("WebBrowser" + std::to_string(network + 1));
        form_.Place(panes_[network]->widget(), p.left, p.top, p.width, p.height);
    }
}

void frmMain::BuildTabOrder() {
    SetTabOrder(form_,
                {&panes_[ICQ]->widget(), &panes_[Yahoo]->widget(), &panes_[Odigo]->widget()});
}

void frmMain::DescribeForScreenReaders() {
    // Label4 needs nothing: a label reads as its text, whatever the mode.
    ShowAsSeparator(Line2);
    ShowAsSeparator(Line1);
    const std::array<Gtk::Label*, NetworkCount> headings = {&Label1, &Label2, &Label3};
    for (Network network : AllNetworks) {
        SetAccessibleLabel(panes_[network]->widget(), *headings[network]);
    }
}

void frmMain::Load() {
    tickCount_ = 0;
    LoadSettings(ProgramDirectory());
    (void)WritePages();
    for (Network network : AllNetworks) ShowPage(network);
}

void frmMain::ShowPage(Network network) {
    Pane& pane = *panes_[network];
    if (const FileOutcome problem = PageProblem(network); !problem.ok()) {
        // Nothing is read that the program did not write: the pane names
        // the page and the reason instead.
        pane.ShowMessage(ProblemLine(problem));
        shownPath_[network].clear();
        return;
    }
    const std::string path = PagePath(network);
    if (shownPath_[network] == path) {
        pane.Refresh();
    } else {
        pane.Navigate(path);
        shownPath_[network] = path;
    }
}

void frmMain::Unload() {
    DeletePages();
    EndProgram(0);
}

void frmMain::RefreshPanes() {
    // Temporary-file cleaners may have deleted the directory or a page under
    // the running program; the pages come back from the roster.
    if (PagesMissing()) (void)RestorePages();
    for (Network network : AllNetworks) ShowPage(network);
}

void frmMain::mnuAutoReload_Click(int index) {
    if (index < 0 || index >= static_cast<int>(AutoReloadModes.size())) return;
    const AutoReloadMode& mode = AutoReloadModes[index];
    // set_active re-enters the items' activate handlers; they stand aside.
    settingChecks_ = true;
    for (auto& item : mnuAutoReload) item.set_active(false);
    mnuAutoReload[index].set_active(true);
    settingChecks_ = false;
    mode_ = index;
    Timer1.SetEnabled(false);
    Timer1.SetInterval(mode.interval);
    tickCount_ = mode.tickCount;
    Timer1.SetEnabled(true);
    Label4.set_text(mode.label);
}

void frmMain::mnuReload_Click() {
    RefreshPanes();
}

void frmMain::Timer1_Timer() {
    switch (tickCount_) {
        case 0:
            RefreshPanes();
            break;
        case 5:
            RefreshPanes();
            tickCount_ = 1;
            break;
        default:
            ++tickCount_;
            break;
    }
}

}  // namespace mossbright
