/*
 * Drives the add-contact dialog through its widgets, found by names such as "Text1", and compares
 * the editor's list lines, the global roster and the files on disk. AddUser opens the dialog from
 * the editor and runs the passed steps while it is up, and each such block ends with the dialog
 * closed. An accepted contact appears in the list and the roster at once, while mb.inf, the status
 * pages and the panes stay as they were. The editor has to be shown before AddUser is called.
 */
#include <gtkmm/label.h>

#include "pages/StatusPages.h"
#include "pages/TempDir.h"
#include "roster/Roster.h"
#include "support/CaseNames.h"
#include "ui/EditorBench.h"

namespace mossbright::test {
namespace {

using frmAddTest = EditorBench;

// The network's number is also the index in the radio button's name, so Odigo leads to
// "Option1(2)".
Gtk::RadioButton& Option(frmAdd& dialog, Network network) {
    return Find<Gtk::RadioButton>(dialog, "Option1(" + std::to_string(network) + ")");
}

TEST_F(frmAddTest, ShowsItsLayoutWithIcqSelectedAndTheIdentifierFocused) {
    Editor().show();
    AddUser([&] {
        Settle();
        frmAdd& dialog = Dialog();
        ExpectToolWindow(dialog, "追加", 3540, 2190);
        EXPECT_TRUE(dialog.get_modal());
        EXPECT_EQ(dialog.get_transient_for(), &Editor());
        EXPECT_EQ(dialog.get_focus(), &Find<Gtk::Entry>(dialog, "Text1"));
        EXPECT_TRUE(Option(dialog, ICQ).get_active());
        EXPECT_FALSE(Option(dialog, Yahoo).get_active());
        EXPECT_FALSE(Option(dialog, Odigo).get_active());
        for (const char* box : {"Text1", "Text2"}) {
            // In GTK a maximum length of 0 means that no limit is set.
            EXPECT_EQ(Find<Gtk::Entry>(dialog, box).get_max_length(), 0);
        }
        ExpectControls(dialog,
                       {
                           {"Option1(0)", "ICQ UIN", 240, 240, 1095, 300},
                           {"Option1(1)", "Yahoo! Japan ID", 240, 600, 1695, 300},
                           {"Option1(2)", "Odigo No.", 240, 960, 1095, 300},
                           {"Text1", "", 240, 1320, 1815, 270},
                           {"Label1", "Name", 240, 1750, 615, 255},
                           {"Text2", "", 720, 1680, 1335, 270},
                           {"Command1", "追加", 2280, 1080, 975, 375},
                           {"Command2", "キャンセル", 2280, 1560, 975, 375},
                       },
                       Widths::CaptionsMayWiden, 3540);
        Click(dialog, "Command2");
    });
}

// When `added` is false the dialog must refuse the input and stay open, and `line` is not read.
struct AddCase {
    const char* title;
    Network network;
    std::string id, name;
    bool added;
    std::string line;
};

using test::PrintTo;

class AddTest : public EditorBench, public testing::WithParamInterface<AddCase> {};

TEST_P(AddTest, AppendsTheLineAndStoresTheContactOrStaysOpen) {
    const AddCase& c = GetParam();
    // This contact takes slot 0, so the one typed into the dialog has to land in slot 1. It also
    // makes the "same_as_existing" case a real duplicate.
    ASSERT_TRUE(AddContact(c.network, "old", "Old"));
    Editor().show();
    AddUser([&] {
        Option(Dialog(), c.network).set_active(true);
        Find<Gtk::Entry>(Dialog(), "Text1").set_text(c.id);
        Find<Gtk::Entry>(Dialog(), "Text2").set_text(c.name);
        Click(Dialog(), "Command1");
        EXPECT_EQ(Dialog().is_visible(), !c.added);
        if (!c.added) {
            // A refusal must keep what was typed. The dialog is still open at this point, so the
            // case closes it with Command2.
            EXPECT_EQ(Find<Gtk::Entry>(Dialog(), "Text1").get_text(), c.id);
            Click(Dialog(), "Command2");
        }
    });
    std::vector<std::string> lines = {"old Old"};
    if (c.added) lines.push_back(c.line);
    // All the lists are compared, so a contact that also reached another network's list would fail
    // here.
    for (Network network : AllNetworks) {
        EXPECT_EQ(Lines(network), network == c.network ? lines : std::vector<std::string>{});
    }
    EXPECT_EQ(Roster[c.network].Count, static_cast<int>(lines.size()));
    // After a refusal the count is still 1 and slot 1 still holds empty strings.
    EXPECT_EQ(Roster[c.network].Num[1], c.added ? c.id : "");
    EXPECT_EQ(Roster[c.network].Name[1], c.added ? c.name : "");
    // Adding does not raise the pending flag; DeleteTest shows that a deletion does.
    EXPECT_EQ(EditPending, 0);
    EXPECT_FALSE(FileExists(programDir.file("mb.inf")));
    EXPECT_FALSE(FileExists(TempDir + PageFileNames[c.network]));
    EXPECT_EQ(refreshes, 0);
}

// Only an empty box is refused. A single blank passes as an identifier, and its line is " " + " "
// + "Taro", which starts with two blanks. A duplicate passes too and gives a second "old Old".
INSTANTIATE_TEST_SUITE_P(
    Cases, AddTest,
    testing::Values(AddCase{"icq", ICQ, "12345", "Taro", true, "12345 Taro"},
                    AddCase{"yahoo", Yahoo, "taro_y", "Taro Y", true, "taro_y Taro Y"},
                    AddCase{"odigo", Odigo, "777", "花子", true, "777 花子"},
                    AddCase{"blank_identifier", Yahoo, " ", "Taro", true, "  Taro"},
                    AddCase{"same_as_existing", ICQ, "old", "Old", true, "old Old"},
                    AddCase{"empty_identifier", Yahoo, "", "Taro", false, ""},
                    AddCase{"empty_name", Odigo, "777", "", false, ""}),
    ByTitle());

TEST_F(frmAddTest, FullTableTakesNoContactAndGetsNoLine) {
    // Fills slots 0 to 49, so the contact typed next finds the table full. Unlike an empty box, a
    // full table still lets the dialog close.
    for (int k = 0; k < 50; ++k) ASSERT_TRUE(AddContact(ICQ, std::to_string(k), "n"));
    Editor().show();
    AddThroughDialog(ICQ, "999", "late");
    EXPECT_FALSE(Dialog().is_visible());
    EXPECT_EQ(Roster[ICQ].Count, 50);
    // Slot 50 lies just past the last contact and must stay empty.
    EXPECT_EQ(Roster[ICQ].Num[50], "");
    const std::vector<std::string> lines = Lines(ICQ);
    ASSERT_EQ(lines.size(), 50u);
    EXPECT_EQ(lines.back(), "49 n");
}

TEST_F(frmAddTest, KeepsItsOptionBetweenOpeningsUntilItsCloseBox) {
    Editor().show();
    AddThroughDialog(Odigo, "1", "one");
    // The cases depend on their order. Odigo is chosen once, by AddThroughDialog above, and has to
    // survive the first two ways of leaving. The dialog's own close box brings back ICQ, so it
    // must come last.
    const struct {
        const char* leave;  // how the dialog is left this time
        Network expectedNext;
    } cases[] = {{"Command2", Odigo}, {"editor close box", Odigo}, {"close box", ICQ}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.leave);
        Editor().show();
        AddUser([&] {
            EXPECT_EQ(Find<Gtk::Entry>(Dialog(), "Text1").get_text(), "");
            EXPECT_EQ(Find<Gtk::Entry>(Dialog(), "Text2").get_text(), "");
            // Text left here must be gone at the next opening, although the chosen option stays.
            Find<Gtk::Entry>(Dialog(), "Text1").set_text("typed");
            Find<Gtk::Entry>(Dialog(), "Text2").set_text("typed");
            if (std::string(c.leave) == "close box") {
                PressCloseBox(Dialog());
            } else {
                Click(Dialog(), "Command2");
            }
        });
        // By now the dialog has been left through Command2, so this closes the editor alone and
        // must not reset the dialog's option.
        if (std::string(c.leave) == "editor close box") PressCloseBox(Editor());
        Drain();
        Editor().show();
        AddUser([&] {
            EXPECT_TRUE(Option(Dialog(), c.expectedNext).get_active());
            Click(Dialog(), "Command2");
        });
    }
    // The texts "typed" were never accepted, so only the first contact remains.
    EXPECT_EQ(Roster[Odigo].Count, 1);
    EXPECT_EQ(Lines(Odigo), std::vector<std::string>{"1 one"});
}

TEST_F(frmAddTest, EscapeAndEnterCarryNoCommand) {
    Editor().show();
    AddUser([&] {
        // xdotool sends its keys to whichever window has the focus, so the dialog needs it first.
        FocusWindow(Dialog());
        // Both boxes hold valid text, so a Return wrongly tied to the add button would raise the
        // count to 1.
        Find<Gtk::Entry>(Dialog(), "Text1").set_text("1");
        Find<Gtk::Entry>(Dialog(), "Text2").set_text("one");
        for (const char* focus : {"Text1", "Text2", "Option1(0)"}) {
            Find<Gtk::Widget>(Dialog(), focus).grab_focus();
            for (const char* key : {"Escape", "Return", "KP_Enter"}) XdoTool({"key", key});
        }
        EXPECT_TRUE(Dialog().is_visible());
        EXPECT_EQ(Roster[ICQ].Count, 0);
        // The keys do arrive: Enter on the focused "追加" presses it.
        Find<Gtk::Widget>(Dialog(), "Command1").grab_focus();
        XdoTool({"key", "Return"});
    });
    // One line means that the nine earlier strokes, three keys on each of three widgets, added
    // nothing.
    EXPECT_EQ(Lines(ICQ), std::vector<std::string>{"1 one"});
}

}  // namespace
}  // namespace mossbright::test
