// Every text of every window reads on its background at WCAG's level AA
// (4.5:1), measured from the pixels drawn, on the desktop's light theme and,
// run again with GTK_THEME=Adwaita:dark (tests/Display.cmake), on its dark
// one: the colours the windows set themselves meet the theme's. GTK takes
// its theme when it starts; switching to dark while running leaves the
// buttons in the light theme's colours, so each theme gets a run of its own.
#include <gtest/gtest.h>
#include <gtkmm/label.h>

#include <cstdlib>
#include <map>

#include "platform/gtk/Contrast.h"
#include "platform/gtk/Shell.h"
#include "support/gtk/FakePane.h"
#include "ui/EditorBench.h"
#include "ui/frmMain.h"
#include "ui/frmVer.h"

namespace mossbright::test {
namespace {

class NoOpener : public Opener {
  public:
    bool Open(const std::string&) override { return true; }
};

/// `window` as drawn.
Cairo::RefPtr<Cairo::ImageSurface> Drawn(Gtk::Window& window) {
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, window.get_allocated_width(),
                                               window.get_allocated_height());
    auto cr = Cairo::Context::create(surface);
    gtk_widget_draw(GTK_WIDGET(window.gobj()), cr->cobj());
    surface->flush();
    return surface;
}

/// The contrast, in `area` of `surface`, between the colour most of it has
/// (the ground) and the pixel that stands out most from it (the text's
/// strokes).
double DrawnContrast(const Cairo::RefPtr<Cairo::ImageSurface>& surface,
                     const Gdk::Rectangle& area) {
    std::map<std::uint32_t, int> counts;
    const unsigned char* data = surface->get_data();
    auto pixel = [&](int x, int y) {
        return *reinterpret_cast<const std::uint32_t*>(data + y * surface->get_stride() + x * 4) &
               0xffffff;
    };
    for (int y = area.get_y(); y < area.get_y() + area.get_height(); ++y)
        for (int x = area.get_x(); x < area.get_x() + area.get_width(); ++x) ++counts[pixel(x, y)];
    auto rgba = [](std::uint32_t p) {
        Gdk::RGBA c;
        c.set_rgba(((p >> 16) & 0xff) / 255.0, ((p >> 8) & 0xff) / 255.0, (p & 0xff) / 255.0);
        return c;
    };
    std::uint32_t ground = 0;
    int most = 0;
    for (const auto& [p, n] : counts) {
        if (n > most) most = n, ground = p;
    }
    double best = 1;
    for (const auto& [p, n] : counts) best = std::max(best, ContrastRatio(rgba(p), rgba(ground)));
    return best;
}

class ContrastTest : public EditorBench {
  protected:
    /// Expects every text that `window` shows, as drawn, to read on what it
    /// is drawn on. A control that cannot be used is left out, as WCAG
    /// leaves it: the theme greys it out on purpose.
    static void ExpectReadable(Gtk::Window& window) {
        const auto drawn = Drawn(window);
        int labels = 0;
        VisitWidgets(window, [&](Gtk::Widget& widget) {
            auto* label = dynamic_cast<Gtk::Label*>(&widget);
            if (!label || !label->get_is_drawable() || label->get_text().empty() ||
                !label->is_sensitive())
                return false;
            ++labels;
            EXPECT_GE(DrawnContrast(drawn, ClientPlace(*label, window)), ReadableContrast)
                << window.get_title() << ": " << label->get_text();
            return false;
        });
        EXPECT_GT(labels, 0) << window.get_title();
    }
};

TEST_F(ContrastTest, EveryTextReadsOnTheTheme) {
    const char* theme = std::getenv("GTK_THEME");
    const bool dark = theme && std::string(theme).find(":dark") != std::string::npos;
    NoOpener opener;
    frmVer about(opener);
    frmMain main([] { return std::make_unique<FakePane>(); }, frmMain::Commands{});
    main.Load();
    for (Gtk::Window* window :
         {static_cast<Gtk::Window*>(&main), static_cast<Gtk::Window*>(&Editor()),
          static_cast<Gtk::Window*>(&Dialog()), static_cast<Gtk::Window*>(&about)}) {
        // Measured as the user sees a window in use: an inactive one is
        // drawn dimmed by the theme.
        window->show();
        FocusWindow(*window);
        Settle();
        // The theme is the one asked for: a dark ground under the dark one.
        const double onWhite = ContrastRatio(BackgroundOf(*window), Gdk::RGBA("#ffffff"));
        EXPECT_EQ(onWhite > ReadableContrast, dark) << window->get_title() << " " << onWhite;
        ExpectReadable(*window);
        window->hide();
    }
}

}  // namespace
}  // namespace mossbright::test
