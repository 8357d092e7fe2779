/*
 * Measures the contrast of two colours, shifts a colour until it stands out from its ground, and
 * finds the ground a widget is drawn on.
 */
#include "platform/gtk/Contrast.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

namespace mossbright {
namespace {

double Channel(double c) {
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(const Gdk::RGBA& c) {
    return 0.2126 * Channel(c.get_red()) + 0.7152 * Channel(c.get_green()) +
           0.0722 * Channel(c.get_blue());
}

}  // namespace

// Alpha is ignored and the order of the arguments does not matter: black and white give 1.05 /
// 0.05 = 21, equal colours 1.
double ContrastRatio(const Gdk::RGBA& a, const Gdk::RGBA& b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Gdk::RGBA Readable(const Gdk::RGBA& colour, const Gdk::RGBA& toward, const Gdk::RGBA& ground,
                   double ratio) {
    Gdk::RGBA mixed = colour;
    // Moves in twentieths: a channel going from 0.5 toward 0 is 0.475 at step 1. Step 20 is
    // `toward` itself, returned even if it misses `ratio`.
    for (int step = 0; step <= 20 && ContrastRatio(mixed, ground) < ratio; ++step) {
        const double t = step / 20.0;
        mixed.set_rgba(colour.get_red() + (toward.get_red() - colour.get_red()) * t,
                       colour.get_green() + (toward.get_green() - colour.get_green()) * t,
                       colour.get_blue() + (toward.get_blue() - colour.get_blue()) * t, 1.0);
    }
    return mixed;
}

Gdk::RGBA BackgroundOf(Gtk::Widget& widget) {
    for (GtkWidget* w = widget.gobj(); w; w = gtk_widget_get_parent(w)) {
        GdkRGBA* ground = nullptr;
        GtkStyleContext* style = gtk_widget_get_style_context(w);
        gtk_style_context_get(style, gtk_style_context_get_state(style), "background-color",
                              &ground, nullptr);
        // A translucent background is passed over, not blended, and the parent is tried.
        const bool paints = ground && ground->alpha >= 1.0;
        Gdk::RGBA found;
        if (paints) found = Glib::wrap(ground, true);
        // The getter allocated this colour; `found` holds its own copy.
        if (ground) gdk_rgba_free(ground);
        if (paints) return found;
    }
    return Gdk::RGBA("#ffffff");
}

}  // namespace mossbright
