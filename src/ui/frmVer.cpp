#include "ui/frmVer.h"

#include "platform/gtk/Accessible.h"
#include "platform/gtk/FormLayout.h"
#include "platform/gtk/Resources.h"
#include "ui/AboutTexts.h"

#include <gdkmm/pixbuf.h>
#include <pangomm/attrlist.h>

namespace mossbright {
namespace {

// Gives a label its layout name and its text, drawn from the top left
// corner of its box.
void SetUpLabel(Gtk::Label& label, const char* name, const char* text) {
    label.set_name(name);
    label.set_text(text);
    label.set_xalign(0);
    label.set_yalign(0);
}

// Places a label in its box of the layout, the box as the least size. A
// text longer than its box keeps its natural size rather than being cut.
void PlaceLabel(Form& layout, Gtk::Label& label, const char* name, const char* text, int left,
                int top, int width, int height) {
    SetUpLabel(label, name, text);
    layout.Place(label, left, top, width, height);
}

}  // namespace

frmVer::frmVer(Opener& opener, Gtk::Window* owner)
    : opener_(opener), layout_(5910, 2460), frmVerOK("OK") {
    SetUpToolWindow(*this, "製品情報");
    if (owner) set_transient_for(*owner);

    add(layout_);

    // The picture box takes the size of its picture plus its sunken border.
    // The picture grows with the box at a higher text resolution, so that
    // the window keeps its look; at 96 dpi it is shown pixel for pixel.
    VerPicture1.set_name("VerPicture1");
    VerPicture1.set_shadow_type(Gtk::SHADOW_IN);
    VerPicture1.add(logo_);
    layout_.Place(VerPicture1, 240, 120, 2760, 1425);
    layout_.OnScale([this, picture = ResourcePicture("logo.png")] {
        const double scale = layout_.Dpi() / LayoutDpi;
        if (scale == 1) {
            logo_.set(picture);
        } else {
            logo_.set(picture->scale_simple(static_cast<int>(picture->get_width() * scale),
                                            static_cast<int>(picture->get_height() * scale),
                                            Gdk::INTERP_BILINEAR));
        }
    });

    PlaceLabel(layout_, VerLabel1, "VerLabel1", "Mossbright", 3240, 240, 1095, 255);
    PlaceLabel(layout_, VerLabel2, "VerLabel2", "Version 1.00", 3240, 480, 1935, 255);
    PlaceLabel(layout_, VerLabel3, "VerLabel3", CopyrightLine, 3240, 840, 2415, 255);
    // The author's name and the mail address share a row. A short name
    // leaves the address at its own place; a name longer than its box
    // pushes the address on, a small gap after the name, instead of running
    // under it. The name's box reaches up to that gap.
    constexpr int gap = 90;
    SetUpLabel(VerLabel5, "VerLabel5", AuthorName);
    layout_.Size(VerLabel5, 3960 - 3240 - gap, 255);
    layout_.OnScale([this] { authorRow_.set_spacing(layout_.Pixels(gap)); });
    authorRow_.pack_start(VerLabel5, Gtk::PACK_SHRINK);
    authorRow_.pack_start(mailLink_, Gtk::PACK_SHRINK);
    layout_.Place(authorRow_, 3240, 1320, 0, 0);

    SetUpLabel(MailLabel, "MailLabel", AuthorMailAddress);
    // The address takes the width of its text: the link ends where it does.
    layout_.Size(MailLabel, -1, 255);
    // A label has no input window of its own; the event box gives it one
    // without changing the cursor or drawing a background.
    mailLink_.set_visible_window(false);
    mailLink_.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK);
    mailLink_.add(MailLabel);
    mailLink_.signal_button_release_event().connect(
        sigc::mem_fun(*this, &frmVer::OnMailLabelRelease));

    SetUpLabel(VerLabel4, "VerLabel4", UsageNotice);
    VerLabel4.set_line_wrap(true);
    VerLabel4.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    layout_.Place(VerLabel4, 240, 1800, 3975, 615);

    // The separator: its shadow line at 1660 twips, its highlight at 1680.
    Line2.set_name("Line2");
    Line1.set_name("Line1");
    layout_.PlaceEtchedRule(Line2, Line1, 240, 5640, 1680);

    frmVerOK.set_name("frmVerOK");
    frmVerOK.signal_clicked().connect(sigc::mem_fun(*this, &frmVer::OnOKClick));
    layout_.Place(frmVerOK, 4440, 1800, 1095, 375);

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
