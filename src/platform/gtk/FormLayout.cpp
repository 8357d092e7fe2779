#include "platform/gtk/FormLayout.h"

#include <gdkmm/general.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cmath>

#include "platform/gtk/Accessible.h"

namespace mossbright {

namespace {

// The layouts were drawn for a 9-point Japanese proportional gothic, whose
// Latin letters are narrow: at 96 dpi "Name" has to end before the name box
// that starts 32 pixels to its right. VL PGothic has such metrics; the theme's
// sans-serif face, used when it is missing, is some pixels wider.
constexpr const char* DialogFontCss =
    R"css(* { font-family: "VL PGothic", sans-serif; font-size: 9pt; })css";

constexpr const char* CompactCss = R"css(
button { padding: 0 2px; min-height: 0; min-width: 0; }
entry { padding: 0 2px; min-height: 0; }
radiobutton, checkbutton { padding: 0; }
)css";

Glib::RefPtr<Gtk::CssProvider> Style(const char* css) {
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(css);
    return provider;
}

void AddStyles(Gtk::Widget& widget, const std::vector<Glib::RefPtr<Gtk::CssProvider>>& styles) {
    for (const auto& style : styles) {
        widget.get_style_context()->add_provider(style, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
        for (Gtk::Widget* child : container->get_children()) AddStyles(*child, styles);
    }
}

bool IsInside(Gtk::Widget* widget, Gtk::Widget* candidate) {
    return widget == candidate || (widget != nullptr && widget->is_ancestor(*candidate));
}

}  // namespace

int TwipsToPixels(int twips, double dpi) {
    // A text scale such as 1.1 reaches its dpi with a rounding error; the
    // small allowance keeps a product that should be a whole number from
    // falling a pixel short.
    return static_cast<int>(std::floor(twips * dpi / TwipsPerInch + 1e-9));
}

bool RuleLine::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
    // The theme's names for a button's shadow and for text on a selection
    // (white in most themes) stand in for the classic desktop's 3D shadow
    // and highlight colours; the fallbacks are those colours.
    const bool shadow = shade_ == Shadow;
    Gdk::RGBA colour;
    if (!get_style_context()->lookup_color(shadow ? "borders" : "theme_selected_fg_color",
                                           colour)) {
        colour.set(shadow ? "#808080" : "#ffffff");
    }
    Gdk::Cairo::set_source_rgba(cr, colour);
    cr->rectangle(0, 0, get_allocated_width(), get_allocated_height());
    cr->fill();
    return true;
}

double FontResolution(const Glib::RefPtr<Gdk::Screen>& screen) {
    const double dpi = screen ? screen->get_resolution() : -1;
    return dpi > 0 ? dpi : LayoutDpi;
}

Form::Form(int width, int height) : width_(width), height_(height) {
    Follow(get_screen());
}

Form::~Form() {
    resolutionChanged_.disconnect();
}

void Form::on_screen_changed(const Glib::RefPtr<Gdk::Screen>& previous) {
    Gtk::Fixed::on_screen_changed(previous);
    Follow(get_screen());
}

void Form::Follow(const Glib::RefPtr<Gdk::Screen>& screen) {
    resolutionChanged_.disconnect();
    if (screen) {
        resolutionChanged_ = screen->connect_property_changed_with_return(
            "resolution", sigc::mem_fun(*this, &Form::Rescale));
    }
    Rescale();
}

void Form::Rescale() {
    const double dpi = FontResolution(get_screen());
    if (dpi == dpi_) return;
    dpi_ = dpi;
    for (const auto& place : placements_) place();
    queue_resize();
}

void Form::Place(Gtk::Widget& control, int left, int top, int width, int height) {
    put(control, 0, 0);
    placements_.push_back([this, &control, left, top, width, height] {
        const int x = Pixels(left);
        const int y = Pixels(top);
        control.set_size_request(Pixels(left + width) - x, Pixels(top + height) - y);
        move(control, x, y);
    });
    placements_.back()();
}

void Form::Size(Gtk::Widget& control, int width, int height) {
    placements_.push_back([this, &control, width, height] {
        control.set_size_request(width < 0 ? -1 : Pixels(width), height < 0 ? -1 : Pixels(height));
    });
    placements_.back()();
}

void Form::OnScale(std::function<void()> apply) {
    placements_.push_back(std::move(apply));
    placements_.back()();
}

void Form::PlaceEtchedRule(RuleLine& shadow, RuleLine& highlight, int left, int right, int top) {
    put(shadow, 0, 0);
    put(highlight, 0, 0);
    placements_.push_back([this, &shadow, &highlight, left, right, top] {
        const int x = Pixels(left);
        const int width = Pixels(std::min(right, width_)) - x;
        const int row = Pixels(top);
        for (RuleLine* line : {&shadow, &highlight}) line->set_size_request(width, 1);
        move(shadow, x, std::max(row - 1, 0));
        move(highlight, x, row);
    });
    placements_.back()();
}

void Form::get_preferred_width_vfunc(int& minimum, int& natural) const {
    minimum = natural = Pixels(width_);
}

void Form::get_preferred_height_vfunc(int& minimum, int& natural) const {
    minimum = natural = Pixels(height_);
}

void UseDialogFont(Gtk::Widget& widget) {
    AddStyles(widget, {Style(DialogFontCss)});
}

void UseCompactControls(Gtk::Widget& root) {
    AddStyles(root, {Style(DialogFontCss), Style(CompactCss)});
}

void KeepFrameFixed(Gtk::Window& window) {
    window.set_resizable(false);
    // The hints go on the GDK window, which exists once the window is
    // realized, and must be there before it is mapped.
    window.signal_realize().connect(
        [&window] {
            window.get_window()->set_decorations(Gdk::DECOR_BORDER | Gdk::DECOR_TITLE |
                                                 Gdk::DECOR_MENU);
            window.get_window()->set_functions(Gdk::FUNC_MOVE | Gdk::FUNC_CLOSE);
        },
        true);
}

void SetUpToolWindow(Gtk::Window& window, const char* title) {
    window.set_title(title);
    window.set_type_hint(Gdk::WINDOW_TYPE_HINT_UTILITY);
    window.set_skip_taskbar_hint(true);
    window.set_skip_pager_hint(true);
    KeepFrameFixed(window);
    // The utility type gives a narrow title bar but leaves GTK's role for
    // any window, a frame, of which a screen reader reads only the title.
    ShowAsDialog(window);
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
