#pragma once

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/listviewtext.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <array>
#include <functional>
#include <string>

#include "platform/gtk/FormLayout.h"
#include "platform/gtk/WindowSlot.h"
#include "roster/Network.h"
#include "ui/frmAdd.h"

namespace mossbright {

/// Tells the user, over `owner`, that a file could not be written: its path
/// and the system's reason. Returns once the user has seen it.
using WriteFailureReport =
    std::function<void(Gtk::Window& owner, const std::string& path, const std::string& reason)>;

/// The WriteFailureReport of the running program: a modal error message.
void ShowWriteFailure(Gtk::Window& owner, const std::string& path, const std::string& reason);

/// The roster editor, caption "追加／削除": one list per network showing the
/// Roster, a "-" button under each list's heading that deletes the selected
/// contact at once, "ユーザ追加" (opens the add-contact dialog, writing the
/// settings file first when a deletion is pending), "保存" (writes the
/// settings file, rewrites the pages, refreshes the panes, hides) and
/// "キャンセル" (the same without writing the settings file; the Roster is
/// not restored). Its commands only hide it, so the lists keep their lines
/// between openings.
class frmConfig : public Gtk::Window {
  public:
    /// Builds the editor and runs its Load, which fills the lists from the
    /// Roster. `addDialog` is the run's add-contact dialog; `refreshPanes`
    /// reloads the main window's panes; `reportFailure` tells the user about
    /// a settings file or page that could not be written.
    frmConfig(WindowSlot<frmAdd>& addDialog, std::function<void()> refreshPanes,
              WriteFailureReport reportFailure);

    /// Appends `line` at the end of the list of `network`.
    void AppendLine(Network network, const std::string& line);

  private:
    void LeaveSelectionToTheUser(Gtk::ListViewText& list);
    /// Names each list after its heading and each "-" after its list, for
    /// screen readers.
    void DescribeForScreenReaders();
    void OnDelButtonClick(int index);
    void OnAddUserClick();
    void OnSaveClick();
    void OnCancelClick();
    bool WriteSettings();
    void RewritePages();

    WindowSlot<frmAdd>& addDialog_;
    std::function<void()> refreshPanes_;
    WriteFailureReport reportFailure_;

    Form form_;
    Gtk::Label Label1, Label2, Label3;
    std::array<Gtk::Button, NetworkCount> DelButton;
    Gtk::ListViewText List1{1}, List2{1}, List3{1};
    std::array<Gtk::ScrolledWindow, NetworkCount> scrollers_;
    Gtk::Button Command2, Command1, Command4;
    std::array<Gtk::ListViewText*, NetworkCount> lists_{&List1, &List2, &List3};
    /// Set while the lists change without the user's choice: no line may
    /// become selected then.
    bool keepUnselected_ = false;
    /// The line that stays selected meanwhile, if any.
    Gtk::TreeModel::Path keptLine_;
};

}  // namespace mossbright
