#pragma once

#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace mossbright::test {

/// The widget called `name` (its control name) under `root`, root included;
/// nullptr when there is none.
Gtk::Widget* FindWidget(Gtk::Widget& root, const std::string& name);

/// The widget called `name` under `root` as a `T`; throws when there is no
/// such widget of that kind, which fails the test.
template <class T>
T& Find(Gtk::Widget& root, const std::string& name) {
    auto* widget = dynamic_cast<T*>(FindWidget(root, name));
    if (widget == nullptr) throw std::runtime_error("no widget " + name);
    return *widget;
}

/// Calls `visit` on `root` and every widget under it, depth first, until it
/// returns true; returns whether it did.
bool VisitWidgets(Gtk::Widget& root, const std::function<bool(Gtk::Widget&)>& visit);

/// The first widget under `root` (root included) that is a `T`, for the
/// parts of a control that carry no name of their own; nullptr when none.
template <class T>
T* FindChild(Gtk::Widget& root) {
    T* found = nullptr;
    VisitWidgets(root, [&](Gtk::Widget& widget) { return (found = dynamic_cast<T*>(&widget)); });
    return found;
}

/// Twips to pixels at 96 dpi (15 twips a pixel), rounded down as the
/// windows place their controls.
constexpr int Px(int twips) {
    return twips / 15;
}

/// Handles the events that are waiting, and keeps doing so for `ms`
/// milliseconds so that X round trips can complete.
void Drain(int ms = 0);

/// Handles everything the X server has for this program by now: a round
/// trip to the server, then every event and callback that is waiting, twice
/// over for what handling them asked of the server. What the keys and
/// clicks sent before it caused is handled when it returns.
void Settle();

/// Gives `window` the X keyboard focus, as a click on it would, once it is
/// on the screen; fails the test when it does not become the active window.
void FocusWindow(Gtk::Window& window);

/// Handles events (Drain) until `condition` holds, at most `ms`
/// milliseconds; returns whether it holds.
bool WaitFor(const std::function<bool()>& condition, int ms = 5000);

/// Delivers the close-box request to `window`, as the window manager does.
void PressCloseBox(Gtk::Window& window);

/// Where `widget` lies in the client area of `window`: on Wayland the window
/// also holds the frame GTK draws itself, which shifts window coordinates.
Gdk::Rectangle ClientPlace(Gtk::Widget& widget, Gtk::Window& window);

/// Checks the fixed frame every secondary window has (SetUpToolWindow):
/// caption `title`, the utility type, no task-bar entry, not resizable, and
/// a client area of `width` × `height` twips.
void ExpectToolWindow(Gtk::Window& window, const std::string& title, int width, int height);

/// What XdoTool does once xdotool has sent the keys.
enum class AfterKeys {
    /// Handles the events they caused (Settle), for keys whose effect the
    /// caller checks next.
    Handle,
    /// Returns at once: the handling may open a modal window, whose loop
    /// must not run inside the caller.
    Return,
};

/// Real key strokes through the XTest extension: runs xdotool with `args`
/// ("key", "Tab" or "type", "abc"); fails the test when it fails.
void XdoTool(const std::vector<std::string>& args, AfterKeys after = AfterKeys::Handle);

}  // namespace mossbright::test
