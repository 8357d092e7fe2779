#pragma once

#include <gdkmm/pixbuf.h>

#include <string>
#include <vector>

namespace mossbright {

/// The prefix under which the pictures of data/ are compiled into the
/// program (see data/mossbright.gresource.xml), so that the program needs no
/// files beside it.
inline constexpr const char* ResourcePrefix = "/org/mossbright/";

/// The picture compiled in as `name` (its file name in data/, for example
/// "logo.png"). Throws Glib::Error when there is none.
Glib::RefPtr<Gdk::Pixbuf> ResourcePicture(const std::string& name);

/// The program's icon in each size drawn for a window's frame and the task
/// bar (16, 22, 24, 32 and 48 pixels, smallest first), for
/// Gtk::Window::set_icon_list: the window manager picks the size it shows
/// instead of shrinking one picture, which blurs the small sizes away.
std::vector<Glib::RefPtr<Gdk::Pixbuf>> ProgramIcons();

}  // namespace mossbright
