#pragma once

#include <glibmm/extraclassinit.h>
#include <gtkmm/drawingarea.h>

#include <functional>
#include <string>

namespace mossbright {

class PageLayout;

/// Gives PageArea's GType its accessible document; a base made before the
/// drawing area, because the type's class is set up when the first one is.
class PageAreaClassInit : public Glib::ExtraClassInit {
  protected:
    PageAreaClassInit();
};

/// The drawing area a pane draws its page in, as screen readers see it: a
/// document named like the pane (the heading over it) whose children are
/// the page's lines in order, each a paragraph with its text and its
/// pictures, each picture an image named by `PictureNamer` and described
/// by why it failed when it did. Nothing says whether a contact is online:
/// the pictures are the services' own and are not read.
class PageArea : private PageAreaClassInit, public Gtk::DrawingArea {
  public:
    using PictureNamer = std::function<std::string(const std::string& address)>;

    /// `named` is the widget whose accessible name the document takes while
    /// it has none of its own (the pane's outer widget, which the window
    /// labels).
    PageArea(Gtk::Widget& named, PictureNamer name);

    /// Tells screen readers what the page shows now; nullptr: nothing.
    void DescribePage(const PageLayout* page);
    /// Tells screen readers which lines and pictures lie in the pane's view
    /// now, from `top` to `bottom` in the page's own pixels: only those are
    /// showing, as in a browser.
    void ShowView(double top, double bottom);

  private:
    PictureNamer name_;
};

}  // namespace mossbright
