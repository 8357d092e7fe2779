// The form layout on a real X server: twips become pixels at the font
// resolution, and a form lays itself out again when that resolution changes
// while it is shown.
#include "platform/gtk/FormLayout.h"

#include <glibmm/main.h>
#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/settings.h>

#include "support/gtk/Widgets.h"

namespace mossbright {
namespace {

TEST(TwipsToPixels, IsTwipsTimesDpiOver1440RoundedDown) {
    const struct {
        int twips;
        double dpi;
        int pixels;
    } cases[] = {
        {0, 96, 0},       {14, 96, 0},        {15, 96, 1},      {1750, 96, 116},
        {6510, 96, 434},  {1440, 120, 120},   {1750, 120, 145}, {1750, 144, 175},
        {4320, 144, 432}, {1440, 105.6, 105}, {6510, 192, 868},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TwipsToPixels(c.twips, c.dpi), c.pixels) << c.twips << " twips at " << c.dpi;
    }
}

/// Sets GTK's Xft dpi, as a settings daemon does when the user picks a
/// text size; puts the old value back at the end.
class XftDpi {
  public:
    explicit XftDpi(int dpi) { Set(dpi); }
    ~XftDpi() {
        Set(old_ / 1024);
        test::Drain();
    }
    void Set(int dpi) { settings_->property_gtk_xft_dpi() = dpi * 1024; }

  private:
    Glib::RefPtr<Gtk::Settings> settings_ = Gtk::Settings::get_default();
    int old_ = settings_->property_gtk_xft_dpi();
};

TEST(Form, PlacesItsControlsAgainWhenTheFontResolutionChanges) {
    Gtk::Window window;
    window.set_resizable(false);  // as every window of the program: it takes its content's size
    // Wide enough for a title bar that GTK draws itself (Wayland), which
    // would otherwise widen the window and the form with it.
    Form form(6000, 750);
    Gtk::Label label("text");
    RuleLine shadow(RuleLine::Shadow), highlight(RuleLine::Highlight);
    form.Place(label, 150, 165, 600, 300);
    form.PlaceEtchedRule(shadow, highlight, 0, 9000, 495);
    window.add(form);
    window.show_all();

    XftDpi xft(96);
    for (int dpi : {144, 120, 96}) {
        SCOPED_TRACE(dpi);
        xft.Set(dpi);
        auto pixels = [&](int twips) { return TwipsToPixels(twips, dpi); };
        // Until the form has taken the new resolution and the window its
        // new size, which takes the X server's round trips.
        EXPECT_TRUE(test::WaitFor([&] {
            return window.get_mapped() && form.Dpi() == dpi &&
                   form.get_allocated_width() == pixels(6000) &&
                   form.get_allocated_height() == pixels(750) &&
                   label.get_allocated_width() == pixels(750) - pixels(150) &&
                   highlight.get_allocated_width() == pixels(6000);
        }));
        const double resolution = FontResolution(window.get_screen());
        ASSERT_EQ(resolution, dpi);
        EXPECT_EQ(form.Dpi(), resolution);
        EXPECT_EQ(form.get_allocated_width(), pixels(6000));
        EXPECT_EQ(form.get_allocated_height(), pixels(750));
        // Places within the form: on Wayland the window's own coordinates
        // also hold the frame and shadow GTK draws around it.
        auto top = [&](Gtk::Widget& widget) {
            int x = 0, y = 0;
            widget.translate_coordinates(form, 0, 0, x, y);
            return y;
        };
        int labelX = 0, labelY = 0;
        label.translate_coordinates(form, 0, 0, labelX, labelY);
        EXPECT_EQ(labelX, pixels(150));
        EXPECT_EQ(labelY, pixels(165));
        EXPECT_EQ(label.get_allocated_width(), pixels(750) - pixels(150));
        EXPECT_EQ(label.get_allocated_height(), pixels(465) - pixels(165));
        // The rule is cut at the form's edge; its two lines touch, one
        // pixel each, the highlight on the row of its place.
        EXPECT_EQ(top(highlight), pixels(495));
        EXPECT_EQ(top(shadow), pixels(495) - 1);
        for (RuleLine* line : {&shadow, &highlight}) {
            EXPECT_EQ(line->get_allocated_width(), pixels(6000));
            EXPECT_EQ(line->get_allocated_height(), 1);
        }
    }
}

}  // namespace
}  // namespace mossbright
