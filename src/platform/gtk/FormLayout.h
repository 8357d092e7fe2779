#pragma once

#include <gtkmm/container.h>
#include <gtkmm/fixed.h>

#include <vector>

namespace mossbright {

/// Twips per pixel at 96 dots per inch; the window layouts are kept in twips.
inline constexpr int TwipsPerPixel = 15;

/// Puts `control` on `form` at a position and size given in twips.
void PlaceControl(Gtk::Fixed& form, Gtk::Widget& control, int left, int top, int width, int height);

/// Lets the buttons, option buttons and text boxes under `root` take the
/// small sizes of a classic dialog layout (a 17-pixel square button, an
/// 18-pixel text box); the theme's padding and minimum heights would
/// otherwise make every control taller than its place. Also sets the dialog
/// font size. Call once all controls have been added.
void UseCompactControls(Gtk::Widget& root);

/// Makes Tab and Shift+Tab move the focus through `order` on `form`, first to
/// last and round again in both directions, however often, instead of GTK's
/// geometric order. Widgets that cannot take the focus at the moment
/// (hidden, insensitive, an option button that is not the selected one of
/// its group) are passed over, as their own focus handling decides. Arrow
/// keys keep their usual meaning.
void SetTabOrder(Gtk::Container& form, std::vector<Gtk::Widget*> order);

}  // namespace mossbright
