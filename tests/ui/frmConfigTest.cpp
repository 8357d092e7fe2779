/*
 * Checks the editor's layout, the deletion of contacts, and when Add-user writes the settings. The
 * tests fill the global roster before the editor is shown, because its lists take their lines from
 * the roster then, and afterwards compare lines and roster slots, which have to stay in step. A
 * deletion changes only memory and raises EditPending; the flag makes the next Add-user write
 * mb.inf and is cleared by that write.
 */
#include <gtkmm/label.h>
#include <gtkmm/messagedialog.h>

#include "pages/StatusPages.h"
#include "pages/TempDir.h"
#include "roster/Roster.h"
#include "support/CaseNames.h"
#include "ui/EditorBench.h"

namespace mossbright::test {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// ASSERT_TRUE leaves only the function it stands in, so a refused contact ends Fill while the
// calling test runs on.
void Fill(Network network, const Entries& entries) {
    for (const auto& [id, name] : entries) ASSERT_TRUE(AddContact(network, id, name));
}

// Takes the format from ContactLine, so DeleteTest checks which lines remain; the exact spacing is
// checked by the literal lines in the layout test.
std::vector<std::string> LinesOf(const Entries& entries) {
    std::vector<std::string> lines;
    for (const auto& [id, name] : entries) lines.push_back(ContactLine(id, name));
    return lines;
}

using frmConfigTest = EditorBench;

TEST_F(frmConfigTest, ShowsItsLayoutWithSaveFocusedAndLoadFillsTheLists) {
    Fill(ICQ, {{"101", "Taro"}, {"202", "Jiro Two"}});
    // Blanks must be kept as given: "3 3", the separator and " Hanako " make "3 3  Hanako " with
    // two blanks in the middle.
    Fill(Odigo, {{"3 3", " Hanako "}});
    OpenEditor([&] {
        Settle();
        frmConfig& editor = Editor();
        ExpectToolWindow(editor, "追加／削除", 6420, 3870);
        EXPECT_TRUE(editor.get_modal());
        EXPECT_EQ(editor.get_focus(), &Find<Gtk::Button>(editor, "Command1"));
        ExpectControls(editor,
                       {
                           {"Label1", "ICQ", 360, 240, 615, 255},
                           {"Label2", "Yahoo!", 2400, 240, 615, 255},
                           {"Label3", "Odigo", 4440, 240, 615, 255},
                           {"DelButton(0)", "-", 1680, 150, 255, 255},
                           {"DelButton(1)", "-", 3720, 150, 255, 255},
                           {"DelButton(2)", "-", 5760, 150, 255, 255},
                           {"Command2", "ユーザ追加", 2400, 3240, 1095, 375},
                           {"Command1", "保存", 3720, 3240, 1095, 375},
                           {"Command4", "キャンセル", 5040, 3240, 1095, 375},
                       },
                       Widths::AsDrawn);
        for (Network network : AllNetworks) {
            const std::string name = "DelButton(" + std::to_string(network) + ")";
            EXPECT_EQ(Find<Gtk::Button>(editor, name).get_tooltip_text(), "削除") << name;
        }
        for (Network network : AllNetworks) {
            // Networks count from 0 but the list names from 1, so ICQ is shown in "List1".
            auto& list = Find<Gtk::ListViewText>(editor, "List" + std::to_string(network + 1));
            EXPECT_EQ(list.get_selection()->get_mode(), Gtk::SELECTION_SINGLE);
            // The list's parent widget is measured, not the list itself.
            const Gdk::Rectangle place = ClientPlace(*list.get_parent(), editor);
            // Fifteen design units make one pixel. For Odigo, network 2, x is (240 + 4080) / 15 =
            // 288; for ICQ it is 16.
            EXPECT_EQ(place.get_x(), (240 + 2040 * network) / 15);
            EXPECT_EQ(place.get_y(), 480 / 15);
            EXPECT_EQ(place.get_width(), 1815 / 15);
            EXPECT_EQ(place.get_height(), 2580 / 15);
        }
        EXPECT_EQ(Lines(ICQ), (std::vector<std::string>{"101 Taro", "202 Jiro Two"}));
        EXPECT_TRUE(Lines(Yahoo).empty());
        EXPECT_EQ(Lines(Odigo), (std::vector<std::string>{"3 3  Hanako "}));
        Click(editor, "Command4");
    });
}

// The entries go into the Yahoo list, and `left` is what must remain there. The pending flag is
// expected to be 1 only in cases where a line is removed.
struct DeleteCase {
    const char* title;
    Entries entries;
    int selected;  // -1: no line selected
    int button;    // DelButton index pressed
    Entries left;
    std::int16_t pendingAfter;
};

using test::PrintTo;

class DeleteTest : public EditorBench, public testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteTest, RemovesTheSelectedLineAndItsEntry) {
    const DeleteCase& c = GetParam();
    Fill(Yahoo, c.entries);
    // A contact in another network shows that the deletion touches Yahoo alone.
    Fill(ICQ, {{"1", "untouched"}});
    frmConfig& editor = Editor();
    editor.show();
    if (c.selected >= 0) Select(Yahoo, c.selected);
    Click(editor, "DelButton(" + std::to_string(c.button) + ")");

    EXPECT_EQ(Lines(Yahoo), LinesOf(c.left));
    ASSERT_EQ(Roster[Yahoo].Count, static_cast<int>(c.left.size()));
    // Goes through the whole table, not just the remaining entries. Deleting "b" from a, b, c must
    // move c to slot 1 and leave slot 2 empty, with no stale copy behind.
    for (int slot = 0; slot < SlotCount; ++slot) {
        const bool entry = slot < static_cast<int>(c.left.size());
        EXPECT_EQ(Roster[Yahoo].Num[slot], entry ? c.left[slot].first : "") << slot;
        EXPECT_EQ(Roster[Yahoo].Name[slot], entry ? c.left[slot].second : "") << slot;
    }
    EXPECT_EQ(Lines(ICQ), std::vector<std::string>{"1 untouched"});
    EXPECT_EQ(EditPending, c.pendingAfter);
    EXPECT_TRUE(editor.is_visible());
    EXPECT_EQ(refreshes, 0);
    // A deletion alone writes neither the settings nor the page.
    EXPECT_FALSE(FileExists(programDir.file("mb.inf")));
    EXPECT_FALSE(FileExists(TempDir + PageFileNames[Yahoo]));
}

const Entries ABC = {{"a", "A"}, {"b", "B"}, {"c", "C"}};

// In the last case a Yahoo line is selected but button 2 belongs to Odigo, where nothing is
// selected, so nothing goes and the flag stays 0. The "only" case has a blank inside its
// identifier, so its line "x y blank inside" does not show where the identifier ends.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeleteTest,
    testing::Values(DeleteCase{"first", ABC, 0, 1, {{"b", "B"}, {"c", "C"}}, 1},
                    DeleteCase{"middle", ABC, 1, 1, {{"a", "A"}, {"c", "C"}}, 1},
                    DeleteCase{"last", ABC, 2, 1, {{"a", "A"}, {"b", "B"}}, 1},
                    DeleteCase{"only", {{"x y", "blank inside"}}, 0, 1, {}, 1},
                    DeleteCase{"none selected", ABC, -1, 1, ABC, 0},
                    DeleteCase{"empty list", {}, -1, 1, {}, 0},
                    DeleteCase{"other list's button", ABC, 1, 2, ABC, 0}),
    ByTitle());

TEST_F(frmConfigTest, AddUserWritesTheSettingsOnlyWhenADeletionIsPending) {
    Fill(ICQ, ABC);
    OpenEditor([&] {
        const struct {
            bool deleteFirst;
            // The three deletions take the list from 3 contacts to 2, 1 and 0, so the last write
            // stores an empty roster. The steps without a deletion follow a write that cleared the
            // flag, and must write nothing.
            bool written;
        } steps[] = {{true, true}, {false, false}, {true, true}, {true, true}, {false, false}};
        for (const auto& step : steps) {
            // The old file is removed so that finding one later proves a write in this very step.
            std::remove(programDir.file("mb.inf").c_str());
            if (step.deleteFirst) {
                Select(ICQ, 0);
                Click(Editor(), "DelButton(0)");
                EXPECT_EQ(EditPending, 1);
            }
            // Copied after the deletion and before the dialog opens, so this is the state the file
            // must hold.
            Entries icq;
            for (int k = 0; k < Roster[ICQ].Count; ++k)
                icq.emplace_back(Roster[ICQ].Num[k], Roster[ICQ].Name[k]);
            AddUser([&] {
                // The write happens before the dialog opens.
                EXPECT_EQ(FileExists(programDir.file("mb.inf")), step.written);
                if (step.written) {
                    EXPECT_EQ(SettingsBytes(), SettingsText({icq, {}, {}}));
                }
                EXPECT_EQ(EditPending, 0);
                EXPECT_TRUE(Dialog().is_visible());
                Click(Dialog(), "Command2");
            });
        }
        Click(Editor(), "Command4");
    });
    // The refresh comes from the final cancel; the three writes made by Add-user cause none.
    EXPECT_EQ(refreshes, 1);
}

}  // namespace
}  // namespace mossbright::test
