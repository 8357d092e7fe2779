#include "ui/frmConfig.h"

#include <glibmm/convert.h>
#include <gtkmm/liststore.h>
#include <gtkmm/messagedialog.h>

#include "pages/StatusPages.h"
#include "platform/gtk/Accessible.h"
#include "platform/gtk/FormLayout.h"
#include "platform/gtk/PlainListLines.h"
#include "roster/Roster.h"
#include "roster/SettingsFile.h"

namespace mossbright {

namespace {

// Left edges in twips, indexed by Network: heading, "-" button, list.
struct ColumnLayout {
    int heading;
    int button;
    int list;
};
constexpr std::array<ColumnLayout, NetworkCount> Columns = {{
    {360, 1680, 240},
    {2400, 3720, 2280},
    {4440, 5760, 4320},
}};

}  // namespace

void ShowWriteFailure(Gtk::Window& owner, const std::string& path, const std::string& reason) {
    Gtk::MessageDialog message(owner, "ファイルに書き込めませんでした。", false, Gtk::MESSAGE_ERROR,
                               Gtk::BUTTONS_OK, true);
    message.set_title("Mossbright");
    // GTK names an error message "Error" for screen readers; it reads as
    // the title it shows instead.
    SetAccessibleName(message, message.get_title());
    KeepFrameFixed(message);
    message.set_secondary_text(Glib::filename_display_name(path) + "\n\n" + reason);
    message.run();
}

frmConfig::frmConfig(WindowSlot<frmAdd>& addDialog, std::function<void()> refreshPanes,
                     WriteFailureReport reportFailure)
    : addDialog_(addDialog),
      refreshPanes_(std::move(refreshPanes)),
      reportFailure_(std::move(reportFailure)),
      form_(6420, 3870) {
    SetUpToolWindow(*this, "追加／削除");

    const std::array<const char*, NetworkCount> captions = {"ICQ", "Yahoo!", "Odigo"};
    for (Network network : AllNetworks) {
        const std::string number = std::to_string(network + 1);
        Gtk::Label& heading = *headings_[network];
        heading.set_text(captions[network]);
        heading.set_name("Label" + number);
        heading.set_xalign(0);
        form_.Place(heading, Columns[network].heading, 240, 615, 255);

        Gtk::Button& del = DelButton[network];
        del.set_label("-");
        del.set_tooltip_text("削除");
        del.set_name("DelButton(" + std::to_string(network) + ")");
        del.signal_clicked().connect([this, network] { OnDelButtonClick(network); });
        form_.Place(del, Columns[network].button, 150, 255, 255);

        Gtk::ListViewText& list = *lists_[network];
        list.set_name("List" + number);
        list.set_headers_visible(false);
        // Typing in a list carries no command; GTK's search pop-up would.
        list.set_enable_search(false);
        LeaveSelectionToTheUser(list);
        scrollers_[network].set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
        scrollers_[network].set_shadow_type(Gtk::SHADOW_IN);
        scrollers_[network].add(list);
        form_.Place(scrollers_[network], Columns[network].list, 480, 1815, 2580);
    }

    Command2.set_label("ユーザ追加");
    Command2.set_name("Command2");
    Command2.signal_clicked().connect(sigc::mem_fun(*this, &frmConfig::OnAddUserClick));
    form_.Place(Command2, 2400, 3240, 1095, 375);
    Command1.set_label("保存");
    Command1.set_name("Command1");
    Command1.signal_clicked().connect(sigc::mem_fun(*this, &frmConfig::OnSaveClick));
    form_.Place(Command1, 3720, 3240, 1095, 375);
    Command4.set_label("キャンセル");
    Command4.set_name("Command4");
    Command4.signal_clicked().connect(sigc::mem_fun(*this, &frmConfig::OnCancelClick));
    form_.Place(Command4, 5040, 3240, 1095, 375);

    add(form_);
    UseCompactControls(*this);
    SetTabOrder(form_, {&Command1, &Command2, &DelButton[ICQ], &Command4, &List1, &List2, &List3,
                        &DelButton[Yahoo], &DelButton[Odigo]});
    DescribeForScreenReaders();
    show_all_children();
    Command1.grab_focus();

    // Load.
    for (Network network : AllNetworks) {
        const ContactTable& table = Roster[network];
        for (int k = 0; k < table.Count; ++k)
            AppendLine(network, ContactLine(table.Num[k], table.Name[k]));
    }
}

void frmConfig::AppendLine(Network network, const std::string& line) {
    lists_[network]->append(line);
}

void frmConfig::DescribeForScreenReaders() {
    for (Network network : AllNetworks) {
        Gtk::ListViewText& list = *lists_[network];
        Gtk::Label& heading = *headings_[network];
        SetAccessibleLabel(list, heading);
        // The header is hidden, but a screen reader still reads its title
        // with the lines.
        list.set_column_title(0, heading.get_text());
        // A click, a double click or Enter on a line is no command.
        ShowLinesWithoutActions(list);
        // Three buttons all read "-"; each says which list it deletes from.
        // Its tooltip, "削除", stays its description.
        SetAccessibleName(DelButton[network], heading.get_text() + "から削除");
        SetAccessibleController(DelButton[network], list);
    }
}

void frmConfig::LeaveSelectionToTheUser(Gtk::ListViewText& list) {
    // GTK selects the cursor's line by itself when the focus enters a list
    // and when the selected line is removed, and "-" would then delete a
    // contact nobody chose. Those selections are refused: the cursor alone
    // shows where the list stands until a click, an arrow key or Space
    // selects a line. Unselecting is always allowed.
    list.get_selection()->set_select_function([this](const Glib::RefPtr<Gtk::TreeModel>&,
                                                     const Gtk::TreeModel::Path& path,
                                                     bool selected) {
        return selected || !keepUnselected_ || (!keptLine_.empty() && path == keptLine_);
    });
    // Every way into the list, by Tab or by a click, goes through its
    // grab-focus handler. A line chosen before stays chosen: GTK selects it
    // afresh there.
    list.signal_grab_focus().connect(
        [this, &list] {
            const std::vector<Gtk::TreeModel::Path> rows =
                list.get_selection()->get_selected_rows();
            keptLine_ = rows.empty() ? Gtk::TreeModel::Path() : rows.front();
            keepUnselected_ = true;
        },
        false);
    list.signal_grab_focus().connect([this] { keepUnselected_ = false; }, true);
}

void frmConfig::OnDelButtonClick(int index) {
    if (index < 0 || index >= NetworkCount) return;
    Gtk::ListViewText& list = *lists_[index];
    const Gtk::ListViewText::SelectionList selected = list.get_selected();
    if (selected.empty()) return;
    const int line = selected.front();
    auto lines = Glib::RefPtr<Gtk::ListStore>::cast_dynamic(list.get_model());
    keptLine_ = Gtk::TreeModel::Path();
    keepUnselected_ = true;
    lines->erase(lines->children()[line]);
    keepUnselected_ = false;
    DeleteContact(static_cast<Network>(index), line);
}

void frmConfig::OnAddUserClick() {
    if (EditPending == 1) {
        EditPending = 0;
        WriteSettings();
    }
    frmAdd& dialog = addDialog_.Get();
    dialog.ClearTexts();
    dialog.set_transient_for(*this);
    ShowModal(dialog);
}

void frmConfig::OnSaveClick() {
    const bool saved = WriteSettings();
    if (saved) EditPending = 0;
    // The Roster in memory did change, so the pages follow it even when the
    // settings file could not be written; the editor then stays open for
    // another try or a cancel.
    RewritePages();
    refreshPanes_();
    if (saved) hide();
}

void frmConfig::OnCancelClick() {
    EditPending = 0;
    RewritePages();
    refreshPanes_();
    hide();
}

bool frmConfig::WriteSettings() {
    const FileOutcome result = SaveSettings();
    if (result.ok()) return true;
    // Nothing is lost: the Roster and the lists keep every change, the old
    // file is untouched, and the flag makes the next Add-user try again.
    EditPending = 1;
    reportFailure_(*this, result.subject(), result.Text());
    return false;
}

void frmConfig::RewritePages() {
    const FileOutcome result = WritePages();
    if (!result.ok()) reportFailure_(*this, result.subject(), result.Text());
}

}  // namespace mossbright
