#pragma once

#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include <string>

namespace mossbright {

/// The name assistive technologies (a screen reader, over AT-SPI) give
/// `widget`, in place of the one GTK derives from its text.
void SetAccessibleName(Gtk::Widget& widget, const std::string& name);

/// Shows `window` to assistive technologies as a dialog rather than as a
/// frame, so that a screen reader reads its contents when it opens.
void ShowAsDialog(Gtk::Window& window);

/// Shows a drawn rule to assistive technologies as what it is, a
/// separator, rather than as a drawing area.
void ShowAsSeparator(Gtk::Widget& rule);

/// Ties `target` to the control that names it: `target` is labelled by
/// `label` and takes the label's accessible name (a label's text, a
/// button's caption), and `label` is the label for `target`. A label that
/// `target` had before is untied from it first, so that it has one at a
/// time.
void SetAccessibleLabel(Gtk::Widget& target, Gtk::Widget& label);

/// Tells assistive technologies that `control` acts on `target` (a delete
/// button on its list): controller-for one way, controlled-by the other.
void SetAccessibleController(Gtk::Widget& control, Gtk::Widget& target);

}  // namespace mossbright
