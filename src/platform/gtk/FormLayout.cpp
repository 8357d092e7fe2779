#include "platform/gtk/FormLayout.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>

#include <algorithm>

namespace mossbright {

namespace {

constexpr const char* CompactCss = R"css(
* { font-size: 9pt; }
button { padding: 0 2px; min-height: 0; min-width: 0; }
entry { padding: 0 2px; min-height: 0; }
radiobutton, checkbutton { padding: 0; }
)css";

void AddCompactStyle(Gtk::Widget& widget, const Glib::RefPtr<Gtk::CssProvider>& css) {
    widget.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
        for (Gtk::Widget* child : container->get_children()) AddCompactStyle(*child, css);
    }
}

bool IsInside(Gtk::Widget* widget, Gtk::Widget* candidate) {
    return widget == candidate || (widget != nullptr && widget->is_ancestor(*candidate));
}

}  // namespace

void PlaceControl(Gtk::Fixed& form, Gtk::Widget& control, int left, int top, int width,
                  int height) {
    control.set_size_request(width / TwipsPerPixel, height / TwipsPerPixel);
    form.put(control, left / TwipsPerPixel, top / TwipsPerPixel);
}

void UseCompactControls(Gtk::Widget& root) {
    auto css = Gtk::CssProvider::create();
    css->load_from_data(CompactCss);
    AddCompactStyle(root, css);
}

void SetTabOrder(Gtk::Container& form, std::vector<Gtk::Widget*> order) {
    form.signal_focus().connect(
        [&form, order = std::move(order)](Gtk::DirectionType direction) {
            const bool forward = direction == Gtk::DIR_TAB_FORWARD;
            if (!forward && direction != Gtk::DIR_TAB_BACKWARD) return false;
            auto* window = dynamic_cast<Gtk::Window*>(form.get_toplevel());
            Gtk::Widget* focus = window != nullptr ? window->get_focus() : nullptr;
            const int count = static_cast<int>(order.size());
            auto current = std::find_if(order.begin(), order.end(),
                                        [focus](Gtk::Widget* w) { return IsInside(focus, w); });
            // Without a focused control the walk starts at the first (or, going
            // back, the last) one.
            int index = current != order.end() ? static_cast<int>(current - order.begin())
                                               : (forward ? count - 1 : 0);
            // The walk wraps here, past either end, rather than handing the
            // focus back to the window: the container's own geometric order
            // would take over there and leave the stored one.
            const int step = forward ? 1 : count - 1;
            for (int tried = 0; tried < count; ++tried) {
                index = (index + step) % count;
                Gtk::Widget* candidate = order[index];
                if (candidate->is_visible() && candidate->is_sensitive() &&
                    candidate->child_focus(direction)) {
                    return true;
                }
            }
            return false;
        },
        false);
}

}  // namespace mossbright
