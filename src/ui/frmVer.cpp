#include "ui/frmVer.h"

#include "ui/AboutTexts.h"

#include <gdkmm/general.h>
#include <gdkmm/pixbuf.h>
#include <gtkmm/stylecontext.h>
#include <pangomm/attrlist.h>

#include <algorithm>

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
    label.set_size_request(Px(width), Px(height));
    layout.put(label, Px(left), Px(top));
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

frmVer::frmVer(Opener& opener, Gtk::Window* owner)
    : opener_(opener),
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

    layout_.set_size_request(Px(5910), Px(2460));
    add(layout_);

    // The picture box takes the size of its picture plus its sunken border.
    VerPicture1.set_name("VerPicture1");
    VerPicture1.set_shadow_type(Gtk::SHADOW_IN);
    logo_.set(Gdk::Pixbuf::create_from_resource(LogoResource));
    VerPicture1.add(logo_);
    VerPicture1.set_size_request(Px(2760), Px(1425));
    layout_.put(VerPicture1, Px(240), Px(120));

    PlaceLabel(layout_, VerLabel1, "VerLabel1", "Mossbright", 3240, 240, 1095, 255);
    PlaceLabel(layout_, VerLabel2, "VerLabel2", "Version 1.00", 3240, 480, 1935, 255);
    PlaceLabel(layout_, VerLabel3, "VerLabel3", CopyrightLine, 3240, 840, 2415, 255);
    PlaceLabel(layout_, VerLabel5, "VerLabel5", AuthorName, 3240, 1320, 495, 255);

    // The mail address sits at its own place unless the author's name runs
    // into it; then it follows the name after a small gap.
    int nameMinimum = 0, nameNatural = 0;
    VerLabel5.get_preferred_width(nameMinimum, nameNatural);
    const int mailLeft = std::max(Px(3960), Px(3240) + nameNatural + Px(90));
    MailLabel.set_name("MailLabel");
    MailLabel.set_text(AuthorMailAddress);
    MailLabel.set_xalign(0);
    MailLabel.set_yalign(0);
    Pango::AttrList blue;
    auto colour = Pango::Attribute::create_attr_foreground(0, 0, 65535);
    blue.insert(colour);
    MailLabel.set_attributes(blue);
    MailLabel.set_size_request(Px(1575), Px(255));
    // A label has no input window of its own; the event box gives it one
    // without changing the cursor or drawing a background.
    mailLink_.set_visible_window(false);
    mailLink_.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK);
    mailLink_.add(MailLabel);
    mailLink_.signal_button_release_event().connect(
        sigc::mem_fun(*this, &frmVer::OnMailLabelRelease));
    layout_.put(mailLink_, mailLeft, Px(1320));

    VerLabel4.set_name("VerLabel4");
    VerLabel4.set_text(UsageNotice);
    VerLabel4.set_xalign(0);
    VerLabel4.set_yalign(0);
    VerLabel4.set_line_wrap(true);
    VerLabel4.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    // Wrapping needs a width to wrap at: the label's own, not the text's.
    VerLabel4.set_max_width_chars(1);
    VerLabel4.set_size_request(Px(3975), Px(615));
    layout_.put(VerLabel4, Px(240), Px(1800));

    Line2.set_name("Line2");
    Line2.set_size_request(Px(5640) - Px(240), 1);
    layout_.put(Line2, Px(240), Px(1660));
    Line1.set_name("Line1");
    Line1.set_size_request(Px(5640) - Px(240), 1);
    layout_.put(Line1, Px(240), Px(1680));

    frmVerOK.set_name("frmVerOK");
    frmVerOK.set_size_request(Px(1095), Px(375));
    frmVerOK.signal_clicked().connect(sigc::mem_fun(*this, &frmVer::OnOKClick));
    layout_.put(frmVerOK, Px(4440), Px(1800));

    show_all_children();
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
    opener_.Open(AuthorMailUri());
    return true;
}

std::string AuthorMailUri() {
    return std::string("mailto:") + AuthorMailAddress;
}

void OpenMakerWebPage(Opener& opener) {
    opener.Open(MakerWebPage);
}

}  // namespace mossbright
