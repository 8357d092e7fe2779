#pragma once

#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/window.h>

#include <array>
#include <functional>
#include <string>

#include "platform/gtk/FormLayout.h"
#include "roster/Network.h"

namespace mossbright {

/// The add-contact dialog, caption "追加". The user picks the network, types
/// the contact's identifier and name, and "追加" stores the contact in the
/// Roster and appends its line to the editor's list of that network;
/// "キャンセル" leaves without adding. Both only hide the dialog, so the
/// chosen network stays selected for the next opening.
class frmAdd : public Gtk::Window {
  public:
    /// Appends a line at the end of the roster editor's list of a network.
    using AppendLine = std::function<void(Network, const std::string&)>;

    /// Builds the dialog and runs its Load, which selects the ICQ option.
    explicit frmAdd(AppendLine appendLine);

    /// Empties the identifier and the name box; the editor does this before
    /// every opening.
    void ClearTexts();

  private:
    void OnAddClick();
    /// Ties the name box to "Name" and the identifier box to the caption of
    /// the selected option, for screen readers.
    void DescribeForScreenReaders();

    AppendLine appendLine_;
    Form form_;
    std::array<Gtk::RadioButton, NetworkCount> Option1;
    Gtk::Entry Text1;
    Gtk::Label Label1;
    Gtk::Entry Text2;
    Gtk::Button Command1;
    Gtk::Button Command2;
};

}  // namespace mossbright
