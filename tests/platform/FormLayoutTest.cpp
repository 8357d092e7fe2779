// The form layout on a real X server: twips become pixels at the font
// resolution, and a form lays itself out again when that resolution changes
// while it is shown.
#include "platform/gtk/FormLayout.h"

#include <glibmm/main.h>
#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/settings.h>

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

void Drain() {
    for (int round = 0; round < 20; ++round) {
        while (Glib::MainContext::get_default()->iteration(false)) {
        }
        g_usleep(5000);
    }
}

/// Sets GTK's Xft dpi, as a settings daemon does when the user picks a
/// text size; puts the old value back at the end.
class XftDpi {
  public:
    explicit XftDpi(int dpi) { Set(dpi); }
    ~XftDpi() { Set(old_ / 1024); }
    void Set(int dpi) {
        settings_->property_gtk_xft_dpi() = dpi * 1024;
        Drain();
    }

  private:
    Glib::RefPtr<Gtk::Settings> settings_ = Gtk::Settings::get_default();
    int old_ = settings_->property_gtk_xft_dpi();
};

TEST(Form, PlacesItsControlsAgainWhenTheFontResolutionChanges) {
    Gtk::Window window;
    window.set_resizable(false);  // as every window of the program: it takes its content's size
    Form form(1500, 750);
    Gtk::Label label("text");
    RuleLine shadow(RuleLine::Shadow), highlight(RuleLine::Highlight);
    form.Place(label, 150, 165, 600, 300);
    form.PlaceEtchedRule(shadow, highlight, 0, 3000, 495);
    window.add(form);
    window.show_all();
    Drain();

    XftDpi xft(96);
    for (int dpi : {144, 120, 96}) {
        SCOPED_TRACE(dpi);
        xft.Set(dpi);
        const double resolution = FontResolution(window.get_screen());
        ASSERT_EQ(resolution, dpi);
        EXPECT_EQ(form.Dpi(), resolution);
        auto pixels = [&](int twips) { return TwipsToPixels(twips, resolution); };
        EXPECT_EQ(form.get_allocated_width(), pixels(1500));
        EXPECT_EQ(form.get_allocated_height(), pixels(750));
        const Gtk::Allocation place = label.get_allocation();
        EXPECT_EQ(place.get_x(), pixels(150));
        EXPECT_EQ(place.get_y(), pixels(165));
        EXPECT_EQ(place.get_width(), pixels(750) - pixels(150));
        EXPECT_EQ(place.get_height(), pixels(465) - pixels(165));
        // The rule is cut at the form's edge; its two lines touch, one
        // pixel each, the highlight on the row of its place.
        EXPECT_EQ(highlight.get_allocation().get_y(), pixels(495));
        EXPECT_EQ(shadow.get_allocation().get_y(), pixels(495) - 1);
        for (RuleLine* line : {&shadow, &highlight}) {
            EXPECT_EQ(line->get_allocated_width(), pixels(1500));
            EXPECT_EQ(line->get_allocated_height(), 1);
        }
    }
}

}  // namespace
}  // namespace mossbright
