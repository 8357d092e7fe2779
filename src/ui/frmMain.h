#pragma once

#include <gtkmm/accelgroup.h>
#include <gtkmm/box.h>
#include <gtkmm/checkmenuitem.h>
#include <gtkmm/label.h>
#include <gtkmm/menu.h>
#include <gtkmm/menubar.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/window.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/gtk/FormLayout.h"
#include "platform/gtk/Pane.h"
#include "platform/gtk/Timer.h"
#include "roster/Network.h"

namespace mossbright {

/// One auto-refresh mode: the timer's interval, the TickCount it starts
/// with, its menu caption and the caption Label4 shows while it is chosen.
struct AutoReloadMode {
    unsigned interval;
    std::int16_t tickCount;
    const char* menuCaption;
    const char* label;
};

/// The four modes, indexed by the mnuAutoReload item that chooses them.
/// Mode 3 ticks every minute like mode 2; TickCount lets only every fifth
/// tick refresh.
inline constexpr std::array<AutoReloadMode, 4> AutoReloadModes = {{
    {0, 0, "自動更新なし(&N)", "自動更新なし"},
    {15000, 0, "15秒(&A)", "自動更新１５秒"},
    {60000, 0, "1分(&S)", "自動更新１分"},
    {60000, 1, "5分(&D)", "自動更新５分"},
}};

/// The main window, caption "Mossbright": a label and a browser pane per
/// network showing its status page, a label naming the auto-refresh mode,
/// and the menus Edit, View and Help. It lives for the whole run; closing it
/// deletes the pages and ends the program.
class frmMain : public Gtk::Window {
  public:
    /// What the menu commands that open other windows or the shell do.
    struct Commands {
        std::function<void()> showEditor;   ///< mnuAdd: the roster editor, modally
        std::function<void()> showAbout;    ///< mnuVer: the about window, modally
        std::function<void()> openWebSite;  ///< mnuWS: the maker's web site
    };
    /// Makes one browser pane; called three times, in Network order.
    using PaneFactory = std::function<std::unique_ptr<Pane>()>;

    frmMain(const PaneFactory& makePane, Commands commands);

    /// The start-up that follows the single-instance test and the change of
    /// directory: loads the roster from the program directory, writes the
    /// pages and points the panes at them. A pane whose page could not be
    /// written, or is not the file written, shows a line naming its file and
    /// the reason instead (PageProblem).
    void Load();

    /// Deletes the pages and ends the program with status 0, whatever the
    /// deletion did. Runs when the window is closed.
    [[noreturn]] void Unload();

    /// Reloads the three panes in Network order. When the scratch directory
    /// or a page has gone, first makes them again (RestorePages). A pane
    /// whose page is not the file written shows the reason instead; one that
    /// showed a reason loads its page again once the page is sound. Changes
    /// nothing else.
    void RefreshPanes();

    /// Chooses auto-refresh mode `index` (0 to 3); choosing the current mode
    /// again starts its timing afresh.
    void mnuAutoReload_Click(int index);
    void mnuReload_Click();
    /// One tick of Timer1.
    void Timer1_Timer();

    int Mode() const { return mode_; }
    std::int16_t TickCount() const { return tickCount_; }
    /// Timer1, the one control that is no widget and so has no widget name
    /// to be found by.
    const Timer& RefreshTimer() const { return Timer1; }

  private:
    void BuildMenus();
    /// F5 and Ctrl+R refresh, Ctrl+W and Ctrl+Q close the window.
    void BuildKeys();
    void BuildForm();
    /// Tab and Shift+Tab walk the three panes in Network order.
    void BuildTabOrder();
    /// Names the panes after their headings for screen readers.
    void DescribeForScreenReaders();
    /// Shows the network's page in its pane (navigating to it, or reloading
    /// it when shown already), or the reason it must not be read.
    void ShowPage(Network network);

    Commands commands_;
    std::array<std::unique_ptr<Pane>, NetworkCount> panes_;
    /// The path each pane shows its page from; empty while it shows a reason.
    std::array<std::string, NetworkCount> shownPath_;
    int mode_ = 0;
    std::int16_t tickCount_ = 0;
    bool settingChecks_ = false;
    Timer Timer1;

    Gtk::Box layout_{Gtk::ORIENTATION_VERTICAL};
    Gtk::MenuBar menuBar_;
    Gtk::MenuItem mnuEdit, mnuView, mnuHelp, mnuAutoRe;
    Gtk::Menu editMenu_, viewMenu_, helpMenu_, autoReMenu_;
    Gtk::MenuItem mnuAdd, mnuReload, mnuWS, mnuVer;
    Glib::RefPtr<Gtk::AccelGroup> keys_;
    std::array<Gtk::CheckMenuItem, 4> mnuAutoReload;
    Form form_;
    RuleLine Line2{RuleLine::Shadow};
    RuleLine Line1{RuleLine::Highlight};
    Gtk::Label Label1, Label2, Label3, Label4;
};

}  // namespace mossbright
