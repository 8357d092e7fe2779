/*
 * Drives a slot that makes its window at first use through hiding, closing and destroying, with
 * the GTK main loop running. Counters raised by the window's constructor and destructor tell a
 * kept window from a new one. Since ShowModal blocks, each modal test first queues a one-shot
 * timeout that ends the show from inside the loop.
 */
#include "platform/gtk/WindowSlot.h"

#include <glibmm/main.h>
#include <gtest/gtest.h>
#include <gtkmm/entry.h>

#include "platform/gtk/Timer.h"

namespace mossbright {
namespace {

// Both counters outlive a fixture, so SetUp sets them to zero again before each test.
int loads = 0;
int destroyed = 0;

/// A secondary window whose constructor is its Load.
class CountedWindow : public Gtk::Window {
  public:
    CountedWindow() {
        ++loads;
        set_title("slot test");
        add(entry);
        entry.show();
    }
    ~CountedWindow() override { ++destroyed; }
    Gtk::Entry entry;
};

class WindowSlotTest : public testing::Test {
  protected:
    void SetUp() override { loads = destroyed = 0; }

    WindowSlot<CountedWindow> slot{[] { return std::make_unique<CountedWindow>(); }};
};

TEST_F(WindowSlotTest, CreatedAtFirstUseOnly) {
    EXPECT_FALSE(slot.Exists());
    EXPECT_EQ(loads, 0);
    CountedWindow& first = slot.Get();
    EXPECT_EQ(&slot.Get(), &first);
    EXPECT_EQ(loads, 1);
}

TEST_F(WindowSlotTest, HideEndsModalShowAndKeepsContents) {
    slot.Get().entry.set_text("kept");
    Glib::signal_timeout().connect_once([&] { slot.Get().hide(); }, 50);
    ShowModal(slot.Get());
    ASSERT_TRUE(slot.Exists());
    EXPECT_FALSE(slot.Get().get_visible());
    EXPECT_EQ(slot.Get().entry.get_text(), "kept");
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(destroyed, 0);
}

// The close box arrives as a delete event, as a window manager's
// WM_DELETE_WINDOW does; while the modal loop runs, the main window's timer
// must go on ticking.
TEST_F(WindowSlotTest, CloseBoxDuringModalShowDestroysAndNextUseLoadsAnew) {
    int ticks = 0;
    Timer timer([&] { ++ticks; });
    timer.SetInterval(10);
    timer.SetEnabled(true);
    slot.Get().entry.set_text("lost");
    Glib::signal_timeout().connect_once([&] { gtk_window_close(slot.Get().gobj()); }, 250);
    ShowModal(slot.Get());
    EXPECT_FALSE(slot.Exists());
    // At 10 ms a tick, the 250 ms before the close leave time for about 25 ticks, so 5 allows for
    // a slow machine.
    EXPECT_GE(ticks, 5) << "the timer must tick during a modal show";
    EXPECT_EQ(destroyed, 1);
    // This Get builds a second window, so the typed text is gone and loads goes from 1 to 2.
    EXPECT_EQ(slot.Get().entry.get_text(), "");
    EXPECT_EQ(loads, 2);
}

TEST_F(WindowSlotTest, ModalShowReturnsWhenTheWindowIsDeleted) {
    auto window = std::make_unique<CountedWindow>();
    // The window is deleted while ShowModal still runs on a reference to it, so ShowModal must not
    // touch it once its loop ends.
    Glib::signal_timeout().connect_once([&] { window.reset(); }, 50);
    ShowModal(*window);
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(destroyed, 1);
}

TEST_F(WindowSlotTest, ModalShowCanBeRepeated) {
    for (int round = 0; round < 3; ++round) {
        Glib::signal_timeout().connect_once([&] { slot.Get().hide(); }, 20);
        ShowModal(slot.Get());
        EXPECT_FALSE(slot.Get().get_visible());
    }
    EXPECT_EQ(loads, 1);
}

TEST_F(WindowSlotTest, DestroyWhileHiddenMakesANewWindowNextTime) {
    slot.Get();
    slot.Destroy();
    EXPECT_FALSE(slot.Exists());
    EXPECT_EQ(destroyed, 1);
    slot.Get();
    EXPECT_EQ(loads, 2);
}

}  // namespace
}  // namespace mossbright
