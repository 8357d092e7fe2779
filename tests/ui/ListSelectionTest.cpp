// A list line is selected only by the user's choice: entering a list by Tab
// and deleting a line leave nothing selected, so "-" never deletes a contact
// nobody chose. Real key strokes and mouse clicks through the X server.
#include <gtkmm/treeviewcolumn.h>

#include <chrono>

#include "roster/Roster.h"
#include "ui/EditorBench.h"

namespace mossbright::test {
namespace {

/// Clicks the first mouse button at (`x`, `y`) of `widget`.
void ClickAt(Gtk::Widget& widget, int x, int y) {
    Gtk::Widget& top = *widget.get_toplevel();
    int originX = 0, originY = 0, tx = 0, ty = 0;
    widget.translate_coordinates(top, x, y, tx, ty);
    top.get_window()->get_origin(originX, originY);
    XdoTool(
        {"mousemove", std::to_string(originX + tx), std::to_string(originY + ty), "click", "1"});
}

void ClickMiddle(Gtk::Widget& widget) {
    ClickAt(widget, widget.get_allocated_width() / 2, widget.get_allocated_height() / 2);
}

/// Waits at most 10 s for `condition`.
class ListSelectionTest : public EditorBench {
  protected:
    void SetUp() override {
        EditorBench::SetUp();
        for (const char* id : {"101", "202", "303"}) AddContact(ICQ, id, std::string("N") + id);
        Editor().show();
        FocusWindow(Editor());
    }

    Gtk::ListViewText& List1() { return Find<Gtk::ListViewText>(Editor(), "List1"); }
    Gtk::Button& Minus() { return Find<Gtk::Button>(Editor(), "DelButton(0)"); }
    const std::vector<std::string> all_ = {"101 N101", "202 N202", "303 N303"};
};

TEST_F(ListSelectionTest, TabIntoAListSelectsNothingAndMinusDeletesNothing) {
    // 保存 → ユーザ追加 → DelButton(0) → キャンセル → List1.
    for (int k = 0; k < 4; ++k) XdoTool({"key", "Tab"});
    ASSERT_TRUE(WaitFor([&] { return Editor().get_focus() == &List1(); }, 10000));
    Settle();
    EXPECT_TRUE(List1().get_selected().empty());
    ClickMiddle(Minus());
    Settle();
    EXPECT_EQ(Lines(ICQ), all_);
    EXPECT_EQ(Roster[ICQ].Count, 3);
    EXPECT_EQ(EditPending, 0);

    // Space in the list is a choice: it selects the cursor's line. The click
    // left the focus on "-": キャンセル, then List1.
    for (int k = 0; k < 2; ++k) XdoTool({"key", "Tab"});
    ASSERT_TRUE(WaitFor([&] { return Editor().get_focus() == &List1(); }, 10000));
    XdoTool({"key", "space"});
    ASSERT_TRUE(WaitFor([&] { return !List1().get_selected().empty(); }, 10000));
    EXPECT_EQ(List1().get_selected().front(), 0);

    // A chosen line stays chosen when the focus leaves the list and comes back.
    XdoTool({"key", "Tab"});
    XdoTool({"key", "shift+Tab"});
    ASSERT_TRUE(WaitFor([&] { return Editor().get_focus() == &List1(); }, 10000));
    ASSERT_EQ(List1().get_selected().size(), 1u);
    EXPECT_EQ(List1().get_selected().front(), 0);
}

TEST_F(ListSelectionTest, ClickedLineIsDeletedOnceAndTheNextIsNotSelected) {
    Gtk::ListViewText& list = List1();
    Gdk::Rectangle cell;
    list.get_cell_area(Gtk::TreePath("1"), *list.get_column(0), cell);
    int x = 0, y = 0;
    list.convert_bin_window_to_widget_coords(cell.get_x() + 10,
                                             cell.get_y() + cell.get_height() / 2, x, y);
    ClickAt(list, x, y);
    ASSERT_TRUE(WaitFor([&] { return !list.get_selected().empty(); }, 10000));
    EXPECT_EQ(list.get_selected().front(), 1);

    ClickMiddle(Minus());
    ASSERT_TRUE(WaitFor([&] { return Roster[ICQ].Count == 2; }, 10000));
    EXPECT_TRUE(list.get_selected().empty());
    ClickMiddle(Minus());
    Settle();
    const std::vector<std::string> kept = {"101 N101", "303 N303"};
    EXPECT_EQ(Lines(ICQ), kept);
    EXPECT_EQ(Roster[ICQ].Count, 2);
    EXPECT_EQ(Roster[ICQ].Num[1], "303");
}

}  // namespace
}  // namespace mossbright::test
