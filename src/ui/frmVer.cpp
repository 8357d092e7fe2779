#include "ui/frmVer.h"

#include "platform/gtk/Accessible.h"
#include "platform/gtk/FormLayout.h"
#include "platform/gtk/Resources.h"
#include "ui/AboutTexts.h"

#include <gdkmm/general.h>
#include <gdkmm/pixbuf.h>
#include <gtkmm/stylecontext.h>
#include <pangomm/attrlist.h>

namespace mossbright {
namespace {

// The layout is kept in twips, as it was drawn; 15 twips make a pixel at
// 96 dots per inch, and GDK scales pixels for denser screens.
constexpr int Px(int twips) {
    return (twips + 7) / 15;
}

// Where the logo lives in the program's resources.
constexpr const char* LogoResource = "/mossbright/logo.png";

// Places a label in its box of the layout: text from the top left corner,
// the box as the least size. A text longer than its box keeps its natural
// size rather than being cut.
void PlaceLabel(Gtk::Fixed& layout, Gtk::Label& label, const char* name, const char* text, int left,
                int top, int width, int height) {
    label.set_name(name);
    label.set_text(text);
    label.set_xalign(0);
    label.set_yalign(0);
    PlaceControl(layout, label, left, top, width, height);
}

}  // namespace

ThemeLine::ThemeLine(const char* themeColour, const char* fallback) : themeColour_(themeColour) {
    fallback_.set(fallback);
}

bool ThemeLine::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
    Gdk::RGBA colour;
    if (!get_style_context()->lookup_color(themeColour_, colour)) colour = fallback_;
    Gdk::Cairo::set_source_rgba(cr, colour);
    cr->rectangle(0, 0, get_allocated_width(), get_allocated_height());
    cr->fill();
    return true;
}

void FixedClientArea::get_preferred_width_vfunc(int& minimum, int& natural) const {
    minimum = natural = width_;
}

void FixedClientArea::get_preferred_height_vfunc(int& minimum, int& natural) const {
    minimum = natural = height_;
}

frmVer::frmVer(Opener& opener, Gtk::Window* owner)
    : opener_(opener),
      layout_(Px(5910), Px(2460)),
      // The theme's names for a button's shadow and for text on a selection
      // (white in most themes) stand in for the classic 3D shadow and
      // highlight colours of an etched rule.
      Line2("borders", "#a0a0a0"),
      Line1("theme_selected_fg_color", "#ffffff"),
      frmVerOK("OK") {
    set_title("製品情報");
    set_type_hint(Gdk::WINDOW_TYPE_HINT_UTILITY);
    set_skip_taskbar_hint(true);
    set_skip_pager_hint(true);
    set_resizable(false);
    if (owner) set_transient_for(*owner);

    add(layout_);

    // The picture box takes the size of its picture plus its sunken border.
    VerPicture1.set_name("VerPicture1");
    VerPicture1.set_shadow_type(Gtk::SHADOW_IN);
    logo_.set(ResourcePicture("logo.png"));
    VerPicture1.add(logo_);
    PlaceControl(layout_, VerPicture1, 240, 120, 2760, 1425);

    PlaceLabel(layout_, VerLabel1, "VerLabel1", "Mossbright", 3240, 240, 1095, 255);
    PlaceLabel(layout_, VerLabel2, "VerLabel2", "Version 1.00", 3240, 480, 1935, 255);
    PlaceLabel(layout_, VerLabel3, "VerLabel3", CopyrightLine, 3240, 840, 2415, 255);
    // The author's name and the mail address share a row. A short name
    // leaves the address at its own place; a name longer than its box
    // pushes the address on, a small gap after the name, instead of running
    // under it. The name's box reaches up to that gap.
    constexpr int gap = 6;
    VerLabel5.set_name("VerLabel5");
    VerLabel5.set_text(AuthorName);
    VerLabel5.set_xalign(0);
    VerLabel5.set_yalign(0);
    VerLabel5.set_size_request(Px(3960) - Px(3240) - gap, Px(255));
    authorRow_.set_spacing(gap);
    authorRow_.pack_start(VerLabel5, Gtk::PACK_SHRINK);
    authorRow_.pack_start(mailLink_, Gtk::PACK_SHRINK);
    layout_.put(authorRow_, Px(3240), Px(1320));

    MailLabel.set_name("MailLabel");
    MailLabel.set_text(AuthorMailAddress);
    MailLabel.set_xalign(0);
    MailLabel.set_yalign(0);
    Pango::AttrList blue;
    auto colour = Pango::Attribute::create_attr_foreground(0, 0, 65535);
    blue.insert(colour);
    MailLabel.set_attributes(blue);
    // The address takes the width of its text: the link ends where it does.
    MailLabel.set_size_request(-1, Px(255));
    // A label has no input window of its own; the event box gives it one
    // without changing the cursor or drawing a background.
    mailLink_.set_visible_window(false);
    mailLink_.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK);
    mailLink_.add(MailLabel);
    mailLink_.signal_button_release_event().connect(
        sigc::mem_fun(*this, &frmVer::OnMailLabelRelease));

    VerLabel4.set_name("VerLabel4");
    VerLabel4.set_text(UsageNotice);
    VerLabel4.set_xalign(0);
    VerLabel4.set_yalign(0);
    VerLabel4.set_line_wrap(true);
    VerLabel4.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    PlaceControl(layout_, VerLabel4, 240, 1800, 3975, 615);

    // The two rules sit 20 twips apart, 1.3 pixels: rounded to the nearest
    // pixel they touch, as an etched line should.
    const int ruleTop = (1660 + TwipsPerPixel / 2) / TwipsPerPixel;
    Line2.set_name("Line2");
    Line2.set_size_request(Px(5640) - Px(240), 1);
    layout_.put(Line2, Px(240), ruleTop);
    Line1.set_name("Line1");
    Line1.set_size_request(Px(5640) - Px(240), 1);
    layout_.put(Line1, Px(240), ruleTop + 1);

    frmVerOK.set_name("frmVerOK");
    frmVerOK.signal_clicked().connect(sigc::mem_fun(*this, &frmVer::OnOKClick));
    PlaceControl(layout_, frmVerOK, 4440, 1800, 1095, 375);

    // The layout was drawn for a 9-point dialog font.
    UseCompactControls(*this);
    DescribeForScreenReaders();

    show_all_children();
}

void frmVer::DescribeForScreenReaders() {
    // A screen reader can follow the mail link as a mouse click does; the
    // link still takes no keyboard focus.
    MailLabel.SetCommand([this] { opener_.Open(AuthorMailUri()); });
    SetAccessibleName(logo_, "製作者のロゴ");
    ShowAsSeparator(Line1);
    ShowAsSeparator(Line2);
}

void frmVer::on_show() {
    Gtk::Window::on_show();
    // Every opening starts on "OK", the one control that takes the focus.
    frmVerOK.grab_focus();
}

void frmVer::OnOKClick() {
    hide();
}

bool frmVer::OnMailLabelRelease(GdkEventButton* event) {
    // A click is a press and a release of the first button on the address;
    // a release elsewhere after pressing here still comes to this box.
    const bool inside = event->x >= 0 && event->y >= 0 &&
                        event->x < mailLink_.get_allocated_width() &&
                        event->y < mailLink_.get_allocated_height();
    if (event->button != 1 || !inside) return false;
    MailLabel.Activate();
    return true;
}

std::string AuthorMailUri() {
    return std::string("mailto:") + AuthorMailAddress;
}

void OpenMakerWebPage(Opener& opener) {
    opener.Open(MakerWebPage);
}

}  // namespace mossbright
