#pragma once

#include <gdk/gdk.h>
#include <glibmm/extraclassinit.h>
#include <gtkmm/drawingarea.h>

#include <functional>
#include <string>

#include "browser/PageCaret.h"

namespace mossbright {

class PageLayout;

/// Gives PageArea's GType its accessible document; a base made before the
/// drawing area, because the type's class is set up when the first one is.
class PageAreaClassInit : public Glib::ExtraClassInit {
  protected:
    PageAreaClassInit();
};

/// The drawing area a pane draws its page in, as screen readers see it: a
/// document named like the pane (the heading over it) that reads as a
/// read-only text view, the page's lines as its text with a caret
/// (PageCaret), whose children are the page's lines in order, each a
/// paragraph with its text and its pictures, each picture an image named
/// by `PictureNamer` and described by why it failed when it did, every one
/// of them placed where it shows. Nothing says whether a contact is online:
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
    /// showing, as in a browser; the view spans the area's height.
    void ShowView(double top, double bottom);

    /// Told the caret's line, in the page's pixels, whenever the caret
    /// moved, and how far the view should follow it (a page for Page Down,
    /// none for a line, infinity to the page's end for Ctrl+End): the pane
    /// scrolls so that the line shows.
    using CaretFollower = std::function<void(const PageCaret::Box& line, double follow)>;
    void OnCaretMoved(CaretFollower follow) { follow_ = std::move(follow); }

    /// Moves the caret as a text view does for `event` (the arrows, Page Up
    /// and Down, space, Home and End, with Ctrl to the text's ends), with
    /// `page` the page's pixels a page down moves. Returns whether the key
    /// was one of them.
    bool CaretKey(const GdkEventKey* event, double page);

    /// Draws a line around the caret's line, in `rgb`, on `cr` whose origin
    /// is the view's, `top` the page's pixel at the view's top and `zoom`
    /// screen pixels a pixel of the page.
    void DrawCaretLine(cairo_t* cr, double top, double zoom, double rgb) const;

    /// The page's text and its caret, as screen readers read it.
    const PageCaret& caret() const { return caret_; }
    /// Moves the caret to `offset` as a screen reader asks: tells them, and
    /// the pane to show the line.
    void SetCaret(int offset);

  private:
    void CaretMoved(double follow);

    PictureNamer name_;
    PageCaret caret_;
    CaretFollower follow_;
};

}  // namespace mossbright
