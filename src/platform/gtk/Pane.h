#pragma once

#include <gtkmm/widget.h>

#include <string>

namespace mossbright {

/// A browser pane as the windows use it. Both commands return at once; the
/// pane loads in the background.
class Pane {
  public:
    virtual ~Pane() = default;

    /// Starts loading the local file at `path` (a relative path is taken
    /// from the current directory).
    virtual void Navigate(const std::string& path) = 0;

    /// Asks the services for every picture of the current page again (a pane
    /// keeps no copy of a picture beyond the one on show, which stays until
    /// its fresh answer comes), then reads the page again, keeping where it
    /// was scrolled to. A pane showing a message goes back to its page if the
    /// page file exists by now.
    virtual void Refresh() = 0;

    /// Shows one line of plain text in place of the page, for instance why
    /// the page could not be written. A later Navigate, or a Refresh once the
    /// page exists, shows the page again.
    virtual void ShowMessage(const std::string& text) = 0;

    /// The widget to place in a window.
    virtual Gtk::Widget& widget() = 0;
};

}  // namespace mossbright
