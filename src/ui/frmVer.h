#pragma once

#include "platform/gtk/FormLayout.h"
#include "platform/gtk/LinkLabel.h"
#include "platform/gtk/Shell.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/frame.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

namespace mossbright {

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
    Form layout_;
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
    RuleLine Line2{RuleLine::Shadow};
    RuleLine Line1{RuleLine::Highlight};
    Gtk::Button frmVerOK;
};

/// The Help menu's web-site command: asks `opener` to open the maker's web
/// page, MakerWebPage as it stands. Nothing is shown whatever the result.
void OpenMakerWebPage(Opener& opener);

/// The address the mail link opens: "mailto:" followed directly by
/// AuthorMailAddress, with no subject, body or other fields.
std::string AuthorMailUri();

}  // namespace mossbright
