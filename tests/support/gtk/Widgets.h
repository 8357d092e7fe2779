#pragma once

#include <gtkmm/widget.h>
#include <gtkmm/window.h>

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

/// Twips to pixels at 96 dpi (15 twips a pixel), rounded to the nearest.
constexpr int Px(int twips) {
    return (twips + 7) / 15;
}

/// Handles the events that are waiting, and keeps doing so for `ms`
/// milliseconds so that X round trips can complete.
void Drain(int ms = 0);

/// Delivers the close-box request to `window`, as the window manager does.
void PressCloseBox(Gtk::Window& window);

/// What XdoTool does once xdotool has sent the keys.
enum class AfterKeys {
    /// Handles the events they caused (Drain), for keys whose effect the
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
