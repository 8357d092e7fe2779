// The about window against a real X server: its layout, its lifecycle in
// the window slot, and its two outside links through a recording opener.
#include "platform/gtk/Shell.h"
#include "platform/gtk/WindowSlot.h"
#include "support/gtk/Widgets.h"
#include "ui/AboutTexts.h"
#include "ui/frmVer.h"

#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtest/gtest.h>
#include <gtkmm/main.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mossbright {
namespace {

using test::ClientPlace;
using test::ExpectToolWindow;
using test::Find;
using test::PressCloseBox;
using test::Px;

/// Records every address it is asked to open and answers `succeeds`.
class RecordingOpener : public Opener {
  public:
    explicit RecordingOpener(bool succeeds = true) : succeeds_(succeeds) {}
    bool Open(const std::string& uri) override {
        opened.push_back(uri);
        return succeeds_;
    }
    std::vector<std::string> opened;

  private:
    bool succeeds_;
};

void Flush() {
    while (Gtk::Main::events_pending()) Gtk::Main::iteration(false);
}

/// Sends `event` through GTK's ordinary dispatch, as the X server would.
void Dispatch(GdkEvent* event) {
    gtk_main_do_event(event);
    gdk_event_free(event);
    Flush();
}

/// The input window the event box made for `widget`, found among the
/// windows of its parent.
GdkWindow* InputWindowOf(Gtk::Widget& widget) {
    for (GList* w = gdk_window_peek_children(widget.get_window()->gobj()); w; w = w->next) {
        gpointer owner = nullptr;
        gdk_window_get_user_data(GDK_WINDOW(w->data), &owner);
        if (owner == widget.gobj()) return GDK_WINDOW(w->data);
    }
    return nullptr;
}

/// A click of the first mouse button in the middle of the mail address.
void ClickMailLabel(frmVer& window) {
    Gtk::Widget& box = *Find<Gtk::Label>(window, "MailLabel").get_parent();
    GdkWindow* input = InputWindowOf(box);
    ASSERT_NE(input, nullptr);
    for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
        GdkEvent* event = gdk_event_new(type);
        event->button.window = GDK_WINDOW(g_object_ref(input));
        event->button.button = 1;
        event->button.x = box.get_allocated_width() / 2.0;
        event->button.y = box.get_allocated_height() / 2.0;
        event->button.time = GDK_CURRENT_TIME;
        gdk_event_set_device(
            event,
            gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(input))));
        Dispatch(event);
    }
}

void PressKey(Gtk::Window& window, guint keyval) {
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
    event->key.keyval = keyval;
    event->key.time = GDK_CURRENT_TIME;
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(
                                    gdk_window_get_display(window.get_window()->gobj()))));
    Dispatch(event);
}

/// Shows the slot's window modally, as the Help menu does, and runs `act`
/// while it is up; `act` has to end the modal show. A show that does not
/// end within 20 s fails the test and is ended here.
void ShowModallyAnd(WindowSlot<frmVer>& slot, const std::function<void(frmVer&)>& act) {
    frmVer& window = slot.Get();
    bool acted = false;
    Glib::signal_idle().connect_once([&] {
        Flush();
        act(window);
        acted = true;
    });
    sigc::connection guard = Glib::signal_timeout().connect(
        [&] {
            ADD_FAILURE() << "the about window stayed up";
            slot.Destroy();
            return false;
        },
        20000);
    ShowModal(window);
    guard.disconnect();
    EXPECT_TRUE(acted);
}

struct Box {
    const char* name;
    int left, top, width, height;
};

// The window's layout in twips. The rule's lines, at 1660 and 1680 twips,
// are rounded to touching pixel rows 111 and 112.
const Box Layout[] = {
    {"VerPicture1", 240, 120, 2760, 1425}, {"VerLabel1", 3240, 240, 1095, 255},
    {"VerLabel2", 3240, 480, 1935, 255},   {"VerLabel3", 3240, 840, 2415, 255},
    {"VerLabel5", 3240, 1320, 495, 255},   {"VerLabel4", 240, 1800, 3975, 615},
    {"frmVerOK", 4440, 1800, 1095, 375},   {"Line2", 240, 1665, 5400, 15},
    {"Line1", 240, 1680, 5400, 15},
};

class frmVerTest : public testing::Test {
  protected:
    RecordingOpener opener;
    WindowSlot<frmVer> slot{[this] { return std::make_unique<frmVer>(opener); }};
};

TEST_F(frmVerTest, LaysOutTheWindowAsDrawn) {
    ShowModallyAnd(slot, [&](frmVer& window) {
        ExpectToolWindow(window, "製品情報", 5910, 2460);

        for (const Box& box : Layout) {
            SCOPED_TRACE(box.name);
            Gdk::Rectangle at = ClientPlace(Find<Gtk::Widget>(window, box.name), window);
            EXPECT_EQ(at.get_x(), Px(box.left));
            EXPECT_EQ(at.get_y(), Px(box.top));
            EXPECT_GE(at.get_width(), Px(box.width));
            EXPECT_GE(at.get_height(), Px(box.height));
            // Nothing runs past the fixed client area.
            EXPECT_LE(at.get_x() + at.get_width(), Px(5910));
            EXPECT_LE(at.get_y() + at.get_height(), Px(2460));
        }
        // The wrapped notice keeps to its width; the separator is one
        // pixel per line, dark above light.
        EXPECT_EQ(Find<Gtk::Widget>(window, "VerLabel4").get_allocated_width(), Px(3975));
        EXPECT_EQ(Find<Gtk::Widget>(window, "Line2").get_allocated_height(), 1);
        EXPECT_EQ(Find<Gtk::Widget>(window, "Line1").get_allocated_height(), 1);

        // The mail address stands at its place or after the author's name,
        // never over it, on the same line and inside the window.
        Gdk::Rectangle name = ClientPlace(Find<Gtk::Widget>(window, "VerLabel5"), window);
        Gdk::Rectangle mail = ClientPlace(Find<Gtk::Widget>(window, "MailLabel"), window);
        EXPECT_GE(mail.get_x(), Px(3960));
        EXPECT_GT(mail.get_x(), name.get_x() + name.get_width());
        EXPECT_EQ(mail.get_y(), Px(1320));
        EXPECT_LE(mail.get_x() + mail.get_width(), Px(5910));

        const struct {
            const char* name;
            std::string text;
        } texts[] = {{"VerLabel1", "Mossbright"},      {"VerLabel2", "Version 1.00"},
                     {"VerLabel3", CopyrightLine},     {"VerLabel5", AuthorName},
                     {"MailLabel", AuthorMailAddress}, {"VerLabel4", UsageNotice}};
        for (const auto& text : texts)
            EXPECT_EQ(Find<Gtk::Label>(window, text.name).get_text(), text.text) << text.name;
        EXPECT_EQ(Find<Gtk::Button>(window, "frmVerOK").get_label(), "OK");

        auto& notice = Find<Gtk::Label>(window, "VerLabel4");
        EXPECT_GT(notice.get_layout()->get_line_count(), 1) << "the notice is not wrapped";

        auto& logo =
            *dynamic_cast<Gtk::Image*>(Find<Gtk::Frame>(window, "VerPicture1").get_child());
        ASSERT_TRUE(logo.get_pixbuf());
        EXPECT_EQ(logo.get_pixbuf()->get_width(), 180);
        EXPECT_EQ(logo.get_pixbuf()->get_height(), 91);

        // In the theme's link colour, which reads on the light theme as it
        // is, not underlined, with the ordinary cursor.
        auto& mailLabel = Find<Gtk::Label>(window, "MailLabel");
        PangoAttrList* attributes = pango_layout_get_attributes(mailLabel.get_layout()->gobj());
        ASSERT_NE(attributes, nullptr);
        auto* colour = reinterpret_cast<PangoAttrColor*>(pango_attr_iterator_get(
            pango_attr_list_get_iterator(attributes), PANGO_ATTR_FOREGROUND));
        ASSERT_NE(colour, nullptr);
        auto style = mailLabel.get_style_context();
        const Gdk::RGBA link = style->get_color(style->get_state() | Gtk::STATE_FLAG_LINK);
        EXPECT_EQ(colour->color.red, link.get_red_u());
        EXPECT_EQ(colour->color.green, link.get_green_u());
        EXPECT_EQ(colour->color.blue, link.get_blue_u());
        EXPECT_EQ(
            pango_attr_iterator_get(pango_attr_list_get_iterator(attributes), PANGO_ATTR_UNDERLINE),
            nullptr);
        GdkWindow* input = InputWindowOf(*mailLabel.get_parent());
        ASSERT_NE(input, nullptr);
        EXPECT_EQ(gdk_window_get_cursor(input), nullptr);
        EXPECT_FALSE(mailLabel.get_selectable());

        // "OK" has the focus; no button answers Enter or Escape for the
        // whole window.
        EXPECT_EQ(window.get_focus(), &Find<Gtk::Widget>(window, "frmVerOK"));
        EXPECT_EQ(window.get_default_widget(), nullptr);
        window.hide();
    });
}

TEST_F(frmVerTest, OKHidesAndTheSameWindowComesBack) {
    ShowModallyAnd(slot, [](frmVer& window) { Find<Gtk::Button>(window, "frmVerOK").clicked(); });
    ASSERT_TRUE(slot.Exists());
    frmVer* first = &slot.Get();
    EXPECT_FALSE(first->get_visible());

    ShowModallyAnd(slot, [&](frmVer& window) {
        EXPECT_EQ(&window, first);
        EXPECT_TRUE(window.get_visible());
        EXPECT_EQ(window.get_focus(), &Find<Gtk::Widget>(window, "frmVerOK"));
        Find<Gtk::Button>(window, "frmVerOK").clicked();
    });
    EXPECT_EQ(&slot.Get(), first);
}

TEST_F(frmVerTest, CloseBoxDestroysAndTheNextOpeningCreatesItAnew) {
    bool firstDestroyed = false;
    ShowModallyAnd(slot, [&](frmVer& window) {
        window.add_destroy_notify_callback(&firstDestroyed, [](void* flag) -> void* {
            *static_cast<bool*>(flag) = true;
            return nullptr;
        });
        PressCloseBox(window);
    });
    EXPECT_TRUE(firstDestroyed);
    EXPECT_FALSE(slot.Exists());

    ShowModallyAnd(slot, [](frmVer& window) {
        EXPECT_TRUE(window.get_visible());
        EXPECT_EQ(window.get_title(), "製品情報");
        EXPECT_EQ(Find<Gtk::Label>(window, "MailLabel").get_text(), AuthorMailAddress);
        EXPECT_EQ(window.get_focus(), &Find<Gtk::Widget>(window, "frmVerOK"));
        Find<Gtk::Button>(window, "frmVerOK").clicked();
    });
    EXPECT_TRUE(slot.Exists());
}

TEST_F(frmVerTest, EscapeDoesNothing) {
    ShowModallyAnd(slot, [&](frmVer& window) {
        PressKey(window, GDK_KEY_Escape);
        EXPECT_TRUE(window.get_visible());
        EXPECT_TRUE(slot.Exists());
        window.hide();
    });
    EXPECT_TRUE(opener.opened.empty());
}

std::vector<Gtk::Window*> ShownWindows() {
    std::vector<Gtk::Window*> shown;
    for (Gtk::Window* w : Gtk::Window::list_toplevels())
        if (w->get_visible()) shown.push_back(w);
    return shown;
}

// Whether the desktop takes the address or not, the link asks once per
// click with exactly its address, the window stays open and nothing else
// appears.
TEST(frmVerLinks, MailLinkAsksTheOpenerForTheAuthorsAddressEachClick) {
    for (bool succeeds : {true, false}) {
        SCOPED_TRACE(succeeds ? "opener succeeds" : "opener fails");
        RecordingOpener opener(succeeds);
        WindowSlot<frmVer> slot([&] { return std::make_unique<frmVer>(opener); });
        ShowModallyAnd(slot, [&](frmVer& window) {
            const std::vector<Gtk::Window*> before = ShownWindows();
            ClickMailLabel(window);
            ClickMailLabel(window);
            EXPECT_TRUE(window.get_visible());
            EXPECT_EQ(ShownWindows(), before);
            window.hide();
        });
        const std::string mail = std::string("mailto:") + AuthorMailAddress;
        EXPECT_EQ(opener.opened, (std::vector<std::string>{mail, mail}));
    }
}

TEST(frmVerLinks, WebSiteCommandAsksTheOpenerForTheMakersPage) {
    for (bool succeeds : {true, false}) {
        RecordingOpener opener(succeeds);
        const std::vector<Gtk::Window*> before = ShownWindows();
        OpenMakerWebPage(opener);
        Flush();
        EXPECT_EQ(opener.opened, std::vector<std::string>{MakerWebPage});
        EXPECT_EQ(ShownWindows(), before);
    }
}

}  // namespace
}  // namespace mossbright
