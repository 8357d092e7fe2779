/*
 * Finds widgets in a GTK tree, sends windows focus, keys and close requests, and runs the main
 * loop so that the effects are handled before a test checks them. The waiting rests on Drain:
 * WaitFor repeats it in short slices around a condition, and Settle pairs it with a round trip to
 * the display server. XdoTool ends in Settle unless told to return at once.
 */
#include "support/gtk/Widgets.h"

#include <gdk/gdk.h>
#include <glibmm/main.h>
#include <glibmm/spawn.h>
#include <gtest/gtest.h>
#include <gtkmm/container.h>
#include <gtkmm/menu.h>
#include <gtkmm/menuitem.h>

#include <chrono>

namespace mossbright::test {

// Searches depth first, so the first match in child order wins when a name occurs twice.
Gtk::Widget* FindWidget(Gtk::Widget& root, const std::string& name) {
    if (root.get_name() == name) return &root;
    if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
        for (Gtk::Widget* child : container->get_children()) {
            if (Gtk::Widget* found = FindWidget(*child, name)) return found;
        }
    }
    // A menu hangs from its item rather than being one of its children.
    if (auto* item = dynamic_cast<Gtk::MenuItem*>(&root); item && item->get_submenu()) {
        return FindWidget(*item->get_submenu(), name);
    }
    return nullptr;
}

bool VisitWidgets(Gtk::Widget& root, const std::function<bool(Gtk::Widget&)>& visit) {
    if (visit(root)) return true;
    if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
        for (Gtk::Widget* child : container->get_children()) {
            if (VisitWidgets(*child, visit)) return true;
        }
    }
    return false;
}

void Drain(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The body runs before the clock is checked, so Drain(0) still handles what is waiting, once
    // and without sleeping.
    do {
        while (Glib::MainContext::get_default()->iteration(false)) {
        }
        if (ms > 0) g_usleep(5000);
    } while (std::chrono::steady_clock::now() < end);
}

void Settle() {
    for (int round = 0; round < 2; ++round) {
        // Once the sync returns, the server has processed the requests sent so far, and Drain can
        // handle the events they caused.
        gdk_display_sync(gdk_display_get_default());
        Drain();
    }
}

bool WaitFor(const std::function<bool()>& condition, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!condition() && std::chrono::steady_clock::now() < end) Drain(10);
    // Asked again because the last Drain may have made it true just as the time ran out.
    return condition();
}

void FocusWindow(Gtk::Window& window) {
    // ASSERT leaves the function here, so a window that never got mapped is not presented.
    ASSERT_TRUE(WaitFor([&] { return window.get_mapped(); }, 3000)) << window.get_title();
    window.present();
    EXPECT_TRUE(WaitFor([&] { return window.is_active(); }, 3000)) << window.get_title();
}

Gdk::Rectangle ClientPlace(Gtk::Widget& widget, Gtk::Window& window) {
    int x = 0, y = 0;
    widget.translate_coordinates(*window.get_child(), 0, 0, x, y);
    return Gdk::Rectangle(x, y, widget.get_allocated_width(), widget.get_allocated_height());
}

void PressCloseBox(Gtk::Window& window) {
    GdkEvent* event = gdk_event_new(GDK_DELETE);
    // gdk_event_free drops a reference to the event's window, so the event needs one of its own.
    // The window must be realized, or there is no GdkWindow to refer to.
    event->any.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
    event->any.send_event = TRUE;
    gtk_main_do_event(event);
    gdk_event_free(event);
}

void XdoTool(const std::vector<std::string>& args, AfterKeys after) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    int status = -1;
    Glib::spawn_sync("", argv, Glib::SPAWN_SEARCH_PATH, {}, nullptr, nullptr, &status);
    EXPECT_EQ(status, 0) << argv[1] << " " << argv.back();
    if (after == AfterKeys::Handle) Settle();
}

void ExpectToolWindow(Gtk::Window& window, const std::string& title, int width, int height) {
    EXPECT_EQ(window.get_title(), title);
    EXPECT_EQ(window.get_type_hint(), Gdk::WINDOW_TYPE_HINT_UTILITY);
    EXPECT_TRUE(window.get_skip_taskbar_hint());
    EXPECT_FALSE(window.get_resizable());
    // Measures the child, not the window, whose size may include a frame. Px rounds down: 1000
    // twips expect 66 pixels.
    EXPECT_EQ(window.get_child()->get_allocated_width(), Px(width));
    EXPECT_EQ(window.get_child()->get_allocated_height(), Px(height));
}

}  // namespace mossbright::test
