#pragma once

#include <gdkmm/rgba.h>
#include <gtkmm/widget.h>

namespace mossbright {

/// The least contrast between a text and its background that WCAG's level
/// AA asks of normal-sized text.
inline constexpr double ReadableContrast = 4.5;

/// WCAG's contrast ratio of two opaque colours, from 1 (the same) to 21
/// (black on white).
double ContrastRatio(const Gdk::RGBA& a, const Gdk::RGBA& b);

/// `colour` if it reads on `ground` at `ratio` at least, else the first mix
/// of it with `toward` (the theme's text colour, which reads) that does:
/// a theme's link colour that fades into a dark background stays a link's
/// colour, only lighter.
Gdk::RGBA Readable(const Gdk::RGBA& colour, const Gdk::RGBA& toward, const Gdk::RGBA& ground,
                   double ratio = ReadableContrast);

/// What `widget`'s text is drawn on: the background of the nearest of it and
/// its ancestors that paints one, the window's in the end; white while it
/// is in no window.
Gdk::RGBA BackgroundOf(Gtk::Widget& widget);

}  // namespace mossbright
