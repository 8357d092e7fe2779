#include "ui/frmMain.h"

#include <gdkmm/rgba.h>
#include <gtkmm/stylecontext.h>

#include "pages/StatusPages.h"
#include "pages/TempDir.h"
#include "platform/gtk/FormLayout.h"
#include "platform/gtk/Mnemonic.h"
#include "platform/system/Program.h"
#include "platform/system/ProgramDirectory.h"
#include "platform/gtk/Resources.h"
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

/// A theme colour by name, with the classic desktop's value when the theme
/// does not define it.
Gdk::RGBA ThemeColour(Gtk::Widget& widget, const char* name, const char* fallback) {
    Gdk::RGBA colour;
    if (widget.get_style_context()->lookup_color(name, colour)) return colour;
    return Gdk::RGBA(fallback);
}

}  // namespace

frmMain::frmMain(const PaneFactory& makePane, Commands commands)
    : commands_(std::move(commands)), timer1_([this] { Timer1_Timer(); }) {
    for (auto& pane : panes_) pane = makePane();
    set_title("Mossbright");
    set_resizable(false);
    set_type_hint(Gdk::WINDOW_TYPE_HINT_NORMAL);
    set_skip_taskbar_hint(false);
    set_icon(ResourcePicture("mossbright.png"));
    BuildMenus();
    BuildForm();
    layout_.pack_start(menuBar_, Gtk::PACK_SHRINK);
    layout_.pack_start(form_, Gtk::PACK_SHRINK);
    add(layout_);
    signal_delete_event().connect([this](GdkEventAny*) -> bool { Unload(); });
    // As designed: enabled with interval 0, so silent until a mode is chosen.
    timer1_.SetEnabled(true);
    show_all_children();
}

void frmMain::BuildMenus() {
    auto setUp = [](Gtk::MenuItem& item, const char* caption) {
        item.set_label(MnemonicCaption(caption));
        item.set_use_underline(true);
    };
    setUp(mnuEdit_, "編集(&E)");
    setUp(mnuAdd_, "追加／削除");
    setUp(mnuView_, "表示(&V)");
    setUp(mnuAutoRe_, "自動更新(&A)");
    setUp(mnuReload_, "今すぐ更新(&R)");
    setUp(mnuHelp_, "ヘルプ(&H)");
    setUp(mnuWS_, "north quill Web site(&H)");
    setUp(mnuVer_, "バージョン情報(&A)");

    editMenu_.append(mnuAdd_);
    mnuEdit_.set_submenu(editMenu_);

    for (int k = 0; k < static_cast<int>(mnuAutoReload_.size()); ++k) {
        Gtk::CheckMenuItem& item = mnuAutoReload_[k];
        setUp(item, AutoReloadModes[k].menuCaption);
        item.set_active(k == 0);
        item.signal_activate().connect([this, k] {
            if (!settingChecks_) mnuAutoReload_Click(k);
        });
        autoReMenu_.append(item);
    }
    mnuAutoRe_.set_submenu(autoReMenu_);
    viewMenu_.append(mnuAutoRe_);
    viewMenu_.append(mnuReload_);
    mnuView_.set_submenu(viewMenu_);
    // Without a compositor WebKit drops a pane's last picture 10 s after its
    // last paint; the next paint then waits for a new picture, up to 500 ms
    // when the page is being reloaded. Closing this menu repaints the panes
    // just as 今すぐ更新 reloads them, so that wait ran out in full. Painting
    // them when the menu opens brings the picture back while they are idle.
    viewMenu_.signal_show().connect([this] {
        for (auto& pane : panes_) pane->widget().queue_draw();
    });

    helpMenu_.append(mnuWS_);
    helpMenu_.append(mnuVer_);
    mnuHelp_.set_submenu(helpMenu_);

    menuBar_.append(mnuEdit_);
    menuBar_.append(mnuView_);
    menuBar_.append(mnuHelp_);

    auto run = [](const std::function<void()>& command) {
        if (command) command();
    };
    mnuAdd_.signal_activate().connect([this, run] { run(commands_.showEditor); });
    mnuReload_.signal_activate().connect([this] { mnuReload_Click(); });
    mnuWS_.signal_activate().connect([this, run] { run(commands_.openWebSite); });
    mnuVer_.signal_activate().connect([this, run] { run(commands_.showAbout); });
}

void frmMain::BuildForm() {
    form_.set_size_request(ClientWidth / TwipsPerPixel, ClientHeight / TwipsPerPixel);
    // The rule is clipped at the client area's edge, where it would end.
    PlaceControl(form_, etchedRule_, 0, 0, std::min(RuleLength, ClientWidth), 2 * TwipsPerPixel);
    etchedRule_.signal_draw().connect(sigc::mem_fun(*this, &frmMain::DrawEtchedRule));

    const std::array<std::pair<Gtk::Label*, const char*>, 4> captions = {{
        {&label1_, "ICQ"},
        {&label2_, "Yahoo! Japan"},
        {&label3_, "Odigo"},
        {&label4_, AutoReloadModes[0].label},
    }};
    for (auto [label, caption] : captions) {
        label->set_text(caption);
        label->set_xalign(0);
        label->set_yalign(0);
        // The captions are set in the small dialog font the layout was
        // measured in, so that each fits its place.
        Pango::AttrList attributes;
        Pango::Attribute size = Pango::Attribute::create_attr_size(9 * PANGO_SCALE);
        attributes.insert(size);
        label->set_attributes(attributes);
    }
    PlaceControl(form_, label1_, 360, 120, 615, 255);
    PlaceControl(form_, label2_, 2040, 120, 1335, 255);
    PlaceControl(form_, label3_, 3720, 120, 735, 255);
    PlaceControl(form_, label4_, 5040, 120, 1215, 255);
    for (Network network : AllNetworks) {
        const Placement& p = PanePlacements[network];
        PlaceControl(form_, panes_[network]->widget(), p.left, p.top, p.width, p.height);
    }
}

bool frmMain::DrawEtchedRule(const Cairo::RefPtr<Cairo::Context>& cr) {
    // Two one-pixel lines: the button-shadow colour above, the highlighted-
    // text colour under it.
    const int width = etchedRule_.get_allocated_width();
    const std::array<Gdk::RGBA, 2> colours = {
        ThemeColour(*this, "borders", "#808080"),
        ThemeColour(*this, "theme_selected_fg_color", "#ffffff"),
    };
    for (int row = 0; row < 2; ++row) {
        const Gdk::RGBA& c = colours[row];
        cr->set_source_rgba(c.get_red(), c.get_green(), c.get_blue(), c.get_alpha());
        cr->rectangle(0, row, width, 1);
        cr->fill();
    }
    return true;
}

void frmMain::on_realize() {
    Gtk::Window::on_realize();
    // A fixed frame with the close box and the window menu, but neither
    // minimise nor maximise; window managers that honour these hints show
    // exactly that.
    get_window()->set_decorations(Gdk::DECOR_BORDER | Gdk::DECOR_TITLE | Gdk::DECOR_MENU);
    get_window()->set_functions(Gdk::FUNC_MOVE | Gdk::FUNC_CLOSE);
}

void frmMain::Load() {
    tickCount_ = 0;
    LoadSettings(ProgramDirectory());
    const PagesResult written = WritePages();
    for (Network network : AllNetworks) {
        const std::string path = TempDir + PageFileNames[network];
        if (written.ok() || network < written.failed) {
            panes_[network]->Navigate(path);
        } else {
            // The failed page and the ones after it, which were not written;
            // the pane still learns its page, to show it once it exists.
            panes_[network]->Navigate(path);
            panes_[network]->ShowMessage(path + ": " + written.reason);
        }
    }
}

void frmMain::Unload() {
    DeletePages();
    EndProgram(0);
}

void frmMain::RefreshPanes() {
    for (auto& pane : panes_) pane->Refresh();
}

void frmMain::mnuAutoReload_Click(int index) {
    if (index < 0 || index >= static_cast<int>(AutoReloadModes.size())) return;
    const AutoReloadMode& mode = AutoReloadModes[index];
    // set_active re-enters the items' activate handlers; they stand aside.
    settingChecks_ = true;
    for (auto& item : mnuAutoReload_) item.set_active(false);
    mnuAutoReload_[index].set_active(true);
    settingChecks_ = false;
    mode_ = index;
    timer1_.SetEnabled(false);
    timer1_.SetInterval(mode.interval);
    tickCount_ = mode.tickCount;
    timer1_.SetEnabled(true);
    label4_.set_text(mode.label);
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
