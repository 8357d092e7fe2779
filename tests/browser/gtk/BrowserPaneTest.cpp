// The program's own pane in a real window under Xvfb, with its pictures
// from a real HTTP server on 127.0.0.1 reached as the proxy.
#include "browser/gtk/BrowserPane.h"

#include <atk/atk.h>
#include <gtest/gtest.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/label.h>
#include <gtkmm/scrollbar.h>
#include <gtkmm/stack.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>

#include "browser/GRef.h"
#include "browser/gtk/PageAccessible.h"
#include "pages/IndicatorHosts.h"
#include "pages/StatusPages.h"
#include "roster/Roster.h"
#include "support/ScopedEnv.h"
#include "support/TestFiles.h"
#include "support/gtk/Widgets.h"
#include "support/session/IndicatorServer.h"

namespace mossbright {
namespace {

using namespace std::chrono_literals;

/// Pages by path, as the program's reader hands them out: a path with no
/// page gets the line a pane shows instead.
struct Pages {
    std::map<std::string, std::string> files;

    BrowserPaneFactory::PageReader Reader() {
        return [this](const std::string& path, std::string& bytes) -> FileOutcome {
            const auto found = files.find(path);
            if (found == files.end()) return SystemFailure(ENOENT, path);
            bytes = found->second;
            return {};
        };
    }
};

/// The ICQ page of `count` contacts, `first`, `first` + 1, ... named
/// "name 101"...
std::string IcqPage(int count, int first = 101) {
    ClearRoster();
    for (int k = 0; k < count; ++k) {
        AddContact(ICQ, std::to_string(first + k), "name " + std::to_string(first + k));
    }
    std::string page = PageText(ICQ);
    ClearRoster();
    return page;
}

std::string IcqAddress(int id) {
    return "http://" + std::string(ICQIndicatorHost) +
           "/scripts/online.dll?icq=" + std::to_string(id) + "&img=5";
}

/// One pane of the main window's first pane's size in a window of its own.
class BrowserPaneTest : public ::testing::Test {
  protected:
    BrowserPaneTest() : proxy_("http_proxy", server.ProxyUrl()), noProxy_("no_proxy", "") {
        pane = factory.Create();
        window.set_default_size(97, 201);
        window.add(pane->widget());
        window.show_all();
        EXPECT_TRUE(test::WaitFor(
            [&] { return window.get_mapped() && pane->widget().get_allocated_height() > 1; }));
        test::Settle();
    }

    bool ShowsMessage() {
        auto& stack = dynamic_cast<Gtk::Stack&>(pane->widget());
        return dynamic_cast<Gtk::Label*>(stack.get_visible_child()) != nullptr;
    }
    PageArea& Area() { return *test::FindChild<PageArea>(pane->widget()); }
    Gtk::Scrollbar& Bar() { return *test::FindChild<Gtk::Scrollbar>(pane->widget()); }
    /// Runs the main loop (the pane's fetches run in it) until each address
    /// was asked for `times` times, at most 5 s.
    bool Requested(const std::vector<std::string>& addresses, int times = 1) {
        return test::WaitFor([&] {
            for (const std::string& address : addresses) {
                if (server.Count(address) < times) return false;
            }
            return true;
        });
    }
    /// Runs the main loop until the page's `count` lines each show their
    /// picture, as screen readers are told: the pages give a picture no
    /// size, so it takes room only once its answer came and the page was
    /// laid out with it. At most 5 s.
    bool PicturesShow(int count) {
        return test::WaitFor([&] {
            AtkObject* document = Area().get_accessible()->gobj();
            if (atk_object_get_n_accessible_children(document) != count) return false;
            for (int k = 0; k < count; ++k) {
                const GObjectRef<AtkObject> line(atk_object_ref_accessible_child(document, k));
                if (atk_object_get_n_accessible_children(line.get()) != 1) return false;
                const GObjectRef<AtkObject> picture(atk_object_ref_accessible_child(line.get(), 0));
                gint width = 0, height = 0;
                atk_image_get_image_size(ATK_IMAGE(picture.get()), &width, &height);
                if (width <= 0 || height <= 0) return false;
            }
            return true;
        });
    }

    test::IndicatorServer server;
    // Before the panes' session, which reads them when it is made.
    test::ScopedEnv proxy_;
    test::ScopedEnv noProxy_;
    Pages pages;
    BrowserPaneFactory factory{pages.Reader(), PictureName};
    std::unique_ptr<Pane> pane;
    Gtk::Window window;
};

// A pane whose page could not be written shows a line instead; a refresh
// brings the page back only once the page can be read.
TEST_F(BrowserPaneTest, RefreshShowsThePageAgainOnceItExists) {
    const std::string path = "/scratch/icqlist.htm";
    pane->Navigate(path);
    EXPECT_TRUE(ShowsMessage());
    pane->Refresh();
    EXPECT_TRUE(ShowsMessage());

    pages.files[path] = IcqPage(1);
    pane->Refresh();
    EXPECT_FALSE(ShowsMessage());
    EXPECT_TRUE(Requested({IcqAddress(101)}, 1));
}

// Every refresh asks the service again for every picture of the page.
TEST_F(BrowserPaneTest, EveryRefreshAsksForEveryPictureAgain) {
    pages.files["p"] = IcqPage(3);
    pane->Navigate("p");
    const std::vector<std::string> all = {IcqAddress(101), IcqAddress(102), IcqAddress(103)};
    ASSERT_TRUE(Requested(all, 1));
    for (int round = 2; round <= 3; ++round) {
        ASSERT_TRUE(test::WaitFor([&] { return Area().get_allocated_height() > 1; }));
        // A refresh of a page whose pictures are on show, as the user makes it.
        ASSERT_TRUE(PicturesShow(3)) << "before refresh " << round;
        pane->Refresh();
        EXPECT_TRUE(Requested(all, round)) << "refresh " << round;
    }
    // Once the last answers went out and the pane handled what came, a
    // second pane of the same session asks for a picture of its own: a
    // request this pane made after its loads would be in before that one.
    ASSERT_TRUE(test::WaitFor([&] { return server.AnswerTimes().size() >= 9; }));
    test::Settle();
    pages.files["marker"] = IcqPage(1, 909);
    const std::unique_ptr<Pane> other = factory.Create();
    other->Navigate("marker");
    ASSERT_TRUE(Requested({IcqAddress(909)}, 1));
    EXPECT_EQ(server.Requests().size(), 9u + 1) << "once per picture per load";
}

// A page longer than the pane gets a scroll bar, and the focused pane
// scrolls with the keys everyone uses.
TEST_F(BrowserPaneTest, ALongPageScrollsWithTheKeys) {
    pages.files["p"] = IcqPage(50);
    pane->Navigate("p");
    ASSERT_TRUE(Requested({IcqAddress(150)}, 1));
    ASSERT_TRUE(test::WaitFor([&] { return Bar().get_visible(); })) << "50 lines do not fit 201 px";
    auto adjustment = Bar().get_adjustment();
    ASSERT_GT(adjustment->get_upper(), 50 * 15);
    test::FocusWindow(window);
    Area().grab_focus();
    ASSERT_TRUE(test::WaitFor([&] { return Area().has_focus(); }));
    test::Settle();
    EXPECT_EQ(adjustment->get_value(), 0);
    // The keys move a caret over the lines, as in a read-only text view,
    // and the view follows it: screen readers read the caret's line.
    AtkText* text = ATK_TEXT(Area().get_accessible()->gobj());
    auto caretLine = [&] {
        gint start = 0, end = 0;
        const Owned<gchar, g_free> line(atk_text_get_string_at_offset(
            text, atk_text_get_caret_offset(text), ATK_TEXT_GRANULARITY_LINE, &start, &end));
        const std::string read = line.get();
        return read.substr(0, read.find('\n'));
    };
    EXPECT_EQ(caretLine(), "ICQ 101 name 101");
    test::XdoTool({"key", "Down"});
    EXPECT_EQ(caretLine(), "ICQ 102 name 102");
    EXPECT_EQ(adjustment->get_value(), 0) << "the line shows: nothing scrolls";
    test::XdoTool({"key", "Next"});
    EXPECT_GT(adjustment->get_value(), 100) << "Page Down moves most of a pane";
    EXPECT_NE(caretLine(), "ICQ 102 name 102");
    test::XdoTool({"key", "ctrl+End"});
    EXPECT_EQ(caretLine(), "ICQ 150 name 150");
    EXPECT_EQ(adjustment->get_value(), adjustment->get_upper() - adjustment->get_page_size());
    test::XdoTool({"key", "Up"});
    EXPECT_EQ(caretLine(), "ICQ 149 name 149");
    EXPECT_EQ(adjustment->get_value(), adjustment->get_upper() - adjustment->get_page_size());
    test::XdoTool({"key", "ctrl+Home"});
    EXPECT_EQ(caretLine(), "ICQ 101 name 101");
    EXPECT_EQ(adjustment->get_value(), 0);

    // Screen readers hear as showing only the lines in the pane's view.
    AtkObject* document = Area().get_accessible()->gobj();
    ASSERT_EQ(atk_object_get_n_accessible_children(document), 50);
    auto showing = [&](int line) {
        const GObjectRef<AtkObject> paragraph(atk_object_ref_accessible_child(document, line));
        const GObjectRef<AtkStateSet> states(atk_object_ref_state_set(paragraph.get()));
        return atk_state_set_contains_state(states.get(), ATK_STATE_SHOWING) != FALSE;
    };
    EXPECT_TRUE(showing(0));
    EXPECT_FALSE(showing(49));
    test::XdoTool({"key", "ctrl+End"});
    EXPECT_FALSE(showing(0));
    EXPECT_TRUE(showing(49));
}

// With a scroll bar the page is laid out beside it, in the room WebKit's bar
// took, so that no line runs on under the bar.
TEST_F(BrowserPaneTest, ALongPageWrapsBesideItsScrollBar) {
    ClearRoster();
    for (int k = 0; k < 30; ++k) AddContact(ICQ, std::to_string(k), "山田太郎山田太郎山田太郎");
    pages.files["p"] = PageText(ICQ);
    ClearRoster();
    pane->Navigate("p");
    ASSERT_TRUE(
        test::WaitFor([&] { return Bar().get_visible() && Bar().get_allocated_width() > 1; }));
    test::Settle();
    EXPECT_EQ(Bar().get_allocated_width(), ScrollBarRoom);
    PageArea& area = Area();
    const int width = area.get_allocated_width(), height = area.get_allocated_height();
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, width, height);
    auto cr = Cairo::Context::create(surface);
    gtk_widget_draw(GTK_WIDGET(area.gobj()), cr->cobj());
    surface->flush();
    // Nothing but the page's grey (red 0xc6) under the bar: the names are
    // navy (red 0), their edges anything between.
    int inked = 0;
    for (int y = 0; y < height; ++y) {
        const auto* row =
            reinterpret_cast<const uint32_t*>(surface->get_data() + y * surface->get_stride());
        for (int x = width - ScrollBarRoom; x < width; ++x) inked += ((row[x] >> 16) & 0xff) < 0x90;
    }
    EXPECT_EQ(inked, 0) << "text drawn under the scroll bar";
}

// The focused pane shows a ring along its edge that stands out on its page:
// white on the Odigo page's blue, black on the ICQ page's grey.
TEST_F(BrowserPaneTest, TheFocusedPaneShowsARingThatStandsOut) {
    struct Case {
        Network network;
        uint32_t background, ring;
    };
    for (const Case& c : {Case{Odigo, 0x3165a5, 0xffffff}, Case{ICQ, 0xc6c3c6, 0x000000}}) {
        SCOPED_TRACE(c.network);
        ClearRoster();
        pages.files["p"] = PageText(c.network);
        pane->Navigate("p");
        test::Settle();
        auto edge = [&] {
            PageArea& area = Area();
            auto surface = Cairo::ImageSurface::create(
                Cairo::FORMAT_RGB24, area.get_allocated_width(), area.get_allocated_height());
            auto cr = Cairo::Context::create(surface);
            gtk_widget_draw(GTK_WIDGET(area.gobj()), cr->cobj());
            surface->flush();
            std::vector<uint32_t> column;
            for (int y = 0; y < 8; ++y) {
                column.push_back(*reinterpret_cast<const uint32_t*>(surface->get_data() +
                                                                    y * surface->get_stride()) &
                                 0xffffff);
            }
            return column;
        };
        window.unset_focus();
        test::Settle();
        EXPECT_EQ(edge(), std::vector<uint32_t>(8, c.background)) << "no ring without the focus";
        test::FocusWindow(window);
        Area().grab_focus();
        ASSERT_TRUE(test::WaitFor([&] { return Area().has_focus(); }));
        test::Settle();
        const std::vector<uint32_t> ring = edge();
        EXPECT_EQ(std::count(ring.begin(), ring.end(), c.ring), 4) << "a dotted ring";
        EXPECT_EQ(std::count(ring.begin(), ring.end(), c.background), 4);
    }
}

// A short page needs no scroll bar and takes the pane's whole width.
TEST_F(BrowserPaneTest, AShortPageHasNoScrollBar) {
    pages.files["p"] = IcqPage(2);
    pane->Navigate("p");
    ASSERT_TRUE(Requested({IcqAddress(102)}, 1));
    // Laid out with its pictures, the page is as tall as it gets.
    ASSERT_TRUE(PicturesShow(2));
    test::Settle();
    EXPECT_FALSE(Bar().get_visible());
}

// Screen readers find a document named like the pane, one paragraph per
// contact with its name, and in it the picture named by network and
// identifier; a broken picture says why in its description.
TEST_F(BrowserPaneTest, ScreenReadersReadEachLineAndNameEachPicture) {
    atk_object_set_name(pane->widget().get_accessible()->gobj(), "ICQ");
    pages.files["p"] = IcqPage(2);
    pane->Navigate("p");
    ASSERT_TRUE(Requested({IcqAddress(102)}, 1));
    AtkObject* document = Area().get_accessible()->gobj();
    ASSERT_TRUE(test::WaitFor([&] { return atk_object_get_n_accessible_children(document) == 2; }));
    EXPECT_EQ(atk_object_get_role(document), ATK_ROLE_DOCUMENT_FRAME);
    EXPECT_STREQ(atk_object_get_name(document), "ICQ");
    for (int k = 0; k < 2; ++k) {
        const GObjectRef<AtkObject> line(atk_object_ref_accessible_child(document, k));
        EXPECT_EQ(atk_object_get_role(line.get()), ATK_ROLE_PARAGRAPH);
        const std::string name = "name " + std::to_string(101 + k);
        EXPECT_EQ(atk_object_get_name(line.get()), name);
        const Owned<gchar, g_free> text(atk_text_get_text(ATK_TEXT(line.get()), 0, -1));
        EXPECT_EQ(std::string(text.get()), name);
        ASSERT_EQ(atk_object_get_n_accessible_children(line.get()), 1);
        const GObjectRef<AtkObject> picture(atk_object_ref_accessible_child(line.get(), 0));
        EXPECT_EQ(atk_object_get_role(picture.get()), ATK_ROLE_IMAGE);
        EXPECT_EQ(atk_object_get_name(picture.get()), "ICQ " + std::to_string(101 + k));
    }
}

// Each new description lets the old one go: a line and the pictures in it
// are freed once nothing outside holds them, refresh after refresh.
TEST_F(BrowserPaneTest, ARefreshFreesTheLinesScreenReadersWereShownBefore) {
    pages.files["p"] = IcqPage(2);
    pane->Navigate("p");
    ASSERT_TRUE(Requested({IcqAddress(101), IcqAddress(102)}, 1));
    AtkObject* document = Area().get_accessible()->gobj();
    // The lines taken are those of the page laid out with its pictures, so
    // that only the refresh can replace them.
    ASSERT_TRUE(PicturesShow(2));
    AtkObject* line = nullptr;
    AtkObject* picture = nullptr;
    {
        // Watched, not held: the test's own references go at the brace.
        const GObjectRef<AtkObject> heldLine(atk_object_ref_accessible_child(document, 0));
        const GObjectRef<AtkObject> heldPicture(atk_object_ref_accessible_child(heldLine.get(), 0));
        ASSERT_NE(heldPicture, nullptr);
        line = heldLine.get();
        picture = heldPicture.get();
        g_object_add_weak_pointer(G_OBJECT(line), reinterpret_cast<gpointer*>(&line));
        g_object_add_weak_pointer(G_OBJECT(picture), reinterpret_cast<gpointer*>(&picture));
    }
    ASSERT_NE(line, nullptr) << "the document holds its lines";

    pane->Refresh();
    ASSERT_TRUE(Requested({IcqAddress(101), IcqAddress(102)}, 2));
    EXPECT_TRUE(test::WaitFor([&] { return line == nullptr && picture == nullptr; }))
        << "the old line or its picture is still alive";
    if (line) g_object_remove_weak_pointer(G_OBJECT(line), reinterpret_cast<gpointer*>(&line));
    if (picture) {
        g_object_remove_weak_pointer(G_OBJECT(picture), reinterpret_cast<gpointer*>(&picture));
    }
    EXPECT_EQ(atk_object_get_n_accessible_children(document), 2);
}

}  // namespace
}  // namespace mossbright
