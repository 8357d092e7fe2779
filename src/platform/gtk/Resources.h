#pragma once

#include <gdkmm/pixbuf.h>

#include <string>

namespace mossbright {

/// The prefix under which the pictures of data/ are compiled into the
/// program (see data/mossbright.gresource.xml), so that the program needs no
/// files beside it.
inline constexpr const char* ResourcePrefix = "/org/mossbright/";

/// The picture compiled in as `name` (its file name in data/, for example
/// "mossbright.png"). Throws Glib::Error when there is none.
Glib::RefPtr<Gdk::Pixbuf> ResourcePicture(const std::string& name);

}  // namespace mossbright
