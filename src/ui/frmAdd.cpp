#include "ui/frmAdd.h"

#include "platform/gtk/Accessible.h"
#include "platform/gtk/FormLayout.h"
#include "roster/Roster.h"

namespace mossbright {

namespace {

struct OptionLayout {
    const char* caption;
    int top;
    int width;
};

// Indexed by Network, top to bottom.
constexpr std::array<OptionLayout, NetworkCount> Options = {{
    {"ICQ UIN", 240, 1095},
    {"Yahoo! Japan ID", 600, 1695},
    {"Odigo No.", 960, 1095},
}};

}  // namespace

frmAdd::frmAdd(AppendLine appendLine) : appendLine_(std::move(appendLine)), form_(3540, 2190) {
    SetUpToolWindow(*this, "追加");

    for (Network network : AllNetworks) {
        Gtk::RadioButton& option = Option1[network];
        option.set_label(Options[network].caption);
        option.set_name("Option1(" + std::to_string(network) + ")");
        if (network != ICQ) option.join_group(Option1[ICQ]);
        form_.Place(option, 240, Options[network].top, Options[network].width, 300);
    }
    Text1.set_name("Text1");
    form_.Place(Text1, 240, 1320, 1815, 270);
    Label1.set_text("Name");
    Label1.set_name("Label1");
    Label1.set_xalign(0);
    form_.Place(Label1, 240, 1750, 615, 255);
    Text2.set_name("Text2");
    form_.Place(Text2, 720, 1680, 1335, 270);
    Command1.set_label("追加");
    Command1.set_name("Command1");
    form_.Place(Command1, 2280, 1080, 975, 375);
    Command2.set_label("キャンセル");
    Command2.set_name("Command2");
    form_.Place(Command2, 2280, 1560, 975, 375);
    for (Gtk::Entry* box : {&Text1, &Text2}) box->set_width_chars(1);

    Command1.signal_clicked().connect(sigc::mem_fun(*this, &frmAdd::OnAddClick));
    Command2.signal_clicked().connect([this] { hide(); });

    add(form_);
    UseCompactControls(*this);
    SetTabOrder(form_, {&Text1, &Option1[ICQ], &Option1[Yahoo], &Option1[Odigo], &Command1,
                        &Command2, &Text2});
    show_all_children();

    // Load.
    Option1[ICQ].set_active(true);
    Text1.grab_focus();
    DescribeForScreenReaders();
}

void frmAdd::DescribeForScreenReaders() {
    SetAccessibleLabel(Text2, Label1);
    // The identifier box has no label of its own: the selected option's
    // caption says what kind of identifier goes in, so it names the box,
    // and follows the choice.
    for (Gtk::RadioButton& option : Option1) {
        if (option.get_active()) SetAccessibleLabel(Text1, option);
        option.signal_toggled().connect([this, &option] {
            if (option.get_active()) SetAccessibleLabel(Text1, option);
        });
    }
}

void frmAdd::ClearTexts() {
    Text1.set_text("");
    Text2.set_text("");
}

void frmAdd::OnAddClick() {
    const std::string id = Text1.get_text();
    const std::string name = Text2.get_text();
    if (id.empty() || name.empty()) return;
    for (Network network : AllNetworks) {
        if (!Option1[network].get_active()) continue;
        // The line goes into the editor's list only once the contact has a
        // slot: a full table must not gain a line, or line k of the list
        // would stop being entry k of the table.
        if (AddContact(network, id, name)) appendLine_(network, ContactLine(id, name));
        hide();
        return;
    }
}

}  // namespace mossbright
