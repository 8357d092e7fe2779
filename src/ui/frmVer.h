#pragma once

#include "platform/gtk/LinkLabel.h"
#include "platform/gtk/Shell.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/fixed.h>
#include <gtkmm/frame.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

namespace mossbright {

/// One pixel high line across part of the window, drawn in a colour of the
/// desktop theme; two of them, one dark and one light, make an etched rule.
class ThemeLine : public Gtk::DrawingArea {
  public:
    /// `themeColour` is a named colour of the theme (such as "borders");
    /// `fallback` is used when the theme has no such colour.
    ThemeLine(const char* themeColour, const char* fallback);

  protected:
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

  private:
    const char* themeColour_;
    Gdk::RGBA fallback_;
};

/// A layout of fixed size, whatever its children ask for: the window's
/// client area, which neither grows with a long text nor can be resized.
class FixedClientArea : public Gtk::Fixed {
  public:
    FixedClientArea(int width, int height) : width_(width), height_(height) {}

  protected:
    void get_preferred_width_vfunc(int& minimum, int& natural) const override;
    void get_preferred_height_vfunc(int& minimum, int& natural) const override;

  private:
    int width_;
    int height_;
};

/// The about window: the maker's logo, the product name and version, the
/// copyright line, the author with a mail link, and the notice on copying.
/// Its constructor is its Load. "OK" only hides it, so the same window
/// shows again next time; the close box destroys it (see WindowSlot).
/// Escape and Enter carry no window-wide command: it has no default or
/// cancel button.
class frmVer : public Gtk::Window {
  public:
    /// `opener` takes the mail link's address and must outlive the window.
    /// `owner`, when given, is the window this one stays above while shown.
    explicit frmVer(Opener& opener, Gtk::Window* owner = nullptr);

  protected:
    void on_show() override;

  private:
    void OnOKClick();
    bool OnMailLabelRelease(GdkEventButton* event);
    /// The mail link and the logo for screen readers.
    void DescribeForScreenReaders();

    Opener& opener_;
    FixedClientArea layout_;
    Gtk::Frame VerPicture1;
    Gtk::Image logo_;
    Gtk::Label VerLabel1;
    Gtk::Label VerLabel2;
    Gtk::Label VerLabel3;
    Gtk::Box authorRow_;
    Gtk::Label VerLabel5;
    Gtk::EventBox mailLink_;
    LinkLabel MailLabel;
    Gtk::Label VerLabel4;
    ThemeLine Line2;
    ThemeLine Line1;
    Gtk::Button frmVerOK;
};

/// The Help menu's web-site command: asks `opener` to open the maker's web
/// page, MakerWebPage as it stands. Nothing is shown whatever the result.
void OpenMakerWebPage(Opener& opener);

/// The address the mail link opens: "mailto:" followed directly by
/// AuthorMailAddress, with no subject, body or other fields.
std::string AuthorMailUri();

}  // namespace mossbright
