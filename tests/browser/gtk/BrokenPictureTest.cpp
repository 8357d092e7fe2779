// The pane against a service that answers badly: what the user and a screen
// reader are told about each picture, that a refresh asks again for a
// picture its answer said could be kept for an hour, and that a 304 no
// request asked for (a cache on the way may send one) keeps the picture on
// show rather than marking it broken.
#include <atk/atk.h>
#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <chrono>
#include <map>
#include <memory>
#include <utility>

#include "browser/gtk/BrowserPane.h"
#include "browser/gtk/PageAccessible.h"
#include "support/ScopedEnv.h"
#include "support/gtk/Widgets.h"
#include "support/http/TestHttpServer.h"
#include "support/session/IndicatorServer.h"

namespace mossbright {
namespace {

using test::Answer;

/// The pictures of the pane's document: name of the line they stand in,
/// and their description.
std::map<std::string, std::string> Pictures(AtkObject* document) {
    // The map is rebuilt from the accessible tree on each call, so a caller can poll it while
    // pictures are still arriving. Two lines of the same name would share one entry, so the page
    // needs distinct names.
    std::map<std::string, std::string> pictures;
    for (int k = 0; k < atk_object_get_n_accessible_children(document); ++k) {
        AtkObject* line = atk_object_ref_accessible_child(document, k);
        // A line without exactly one child is left out rather than read, so the map stays short of
        // an entry until that line has its picture.
        if (atk_object_get_n_accessible_children(line) == 1) {
            AtkObject* picture = atk_object_ref_accessible_child(line, 0);
            // ATK may return null for a description; it becomes an empty string, which is how a
            // picture with no failure compares equal to "ok" in the test.
            const char* description = atk_object_get_description(picture);
            pictures[atk_object_get_name(line)] = description ? description : "";
            g_object_unref(picture);
        }
        g_object_unref(line);
    }
    return pictures;
}

/// `page` in a pane of a window of its own, the Odigo pane's size, its
/// pictures asked for with `limits`.
struct ShownPage {
    ShownPage(std::string page, FetchLimits limits)
        : bytes(std::move(page)),
          factory(
              [this](const std::string&, std::string& out) {
                  out = bytes;
                  return FileOutcome();
              },
              {}, limits),
          pane(factory.Create()) {
        window.set_default_size(177, 201);
        window.add(pane->widget());
        window.show_all();
        pane->Navigate("page");
        document = test::FindChild<PageArea>(pane->widget())->get_accessible()->gobj();
    }

    std::string bytes;
    BrowserPaneFactory factory;
    std::unique_ptr<Pane> pane;
    Gtk::Window window;
    AtkObject* document = nullptr;
};

TEST(BrokenPictureTest, EachPictureSaysWhyItIsMissingAndRefreshAsksAgain) {
    test::TestHttpServer server;
    test::ScopedEnv proxy("http_proxy", server.ProxyUrl());
    test::ScopedEnv noProxy("no_proxy", std::nullopt);
    Answer cacheable;
    cacheable.contentType = "image/gif";
    cacheable.body = test::IndicatorServer::Picture();
    cacheable.headers = {{"Cache-Control", "max-age=3600"}, {"ETag", "\"same\""}};
    server.Serve("/ok.gif", cacheable);
    Answer html;
    html.contentType = "image/gif";  // what it claims; the bytes say otherwise
    html.body = "<html><body>not a picture</body></html>";
    server.Serve("/page.gif", html);
    Answer silent;
    silent.delivery = Answer::Delivery::Never;
    server.Serve("/silent.gif", silent);

    const std::string page =
        "<body><img src=http://indicators.test/ok.gif>ok<br>"
        "<img src=http://indicators.test/missing.gif>missing<br>"
        "<img src=http://indicators.test/page.gif>html<br>"
        "<img src=http://indicators.test/silent.gif>silent<br></body>";
    FetchLimits limits;
    limits.timeoutMs = 300;
    ShownPage shown(page, limits);
    AtkObject* document = shown.document;
    const std::map<std::string, std::string> expected = {{"ok", ""},
                                                         {"missing", "HTTP 404 Not Found"},
                                                         {"html", "not an image"},
                                                         {"silent", "timed out"}};
    EXPECT_TRUE(test::WaitFor([&] { return Pictures(document) == expected; }))
        << testing::PrintToString(Pictures(document));
    EXPECT_EQ(server.Count("/ok.gif"), 1);

    shown.pane->Refresh();
    EXPECT_TRUE(test::WaitFor([&] { return server.Count("/ok.gif") == 2; }))
        << "a refresh asks again, whatever the answer said of keeping it";
    EXPECT_TRUE(test::WaitFor([&] { return Pictures(document) == expected; }));
}

TEST(BrokenPictureTest, AnUnaskedNotModifiedKeepsThePictureOnShow) {
    test::TestHttpServer server;
    test::ScopedEnv proxy("http_proxy", server.ProxyUrl());
    test::ScopedEnv noProxy("no_proxy", std::nullopt);
    Answer picture;
    picture.contentType = "image/gif";
    picture.body = test::IndicatorServer::Picture();
    server.Serve("/ok.gif", picture);
    server.Serve("/after.gif", Answer{404, "text/plain", {}, "gone"});

    const std::string page =
        "<body><img src=http://indicators.test/ok.gif>ok<br>"
        "<img src=http://indicators.test/after.gif>after<br></body>";
    // One connection: the pictures are asked for and answered in the page's
    // order, so once the second line has its reason the first has had its
    // answer (a picture still loading reads as a shown one).
    FetchLimits limits;
    limits.maxConnectionsPerHost = 1;
    ShownPage shown(page, limits);
    AtkObject* document = shown.document;
    ASSERT_TRUE(test::WaitFor([&] { return Pictures(document)["after"] == "HTTP 404 Not Found"; }));
    ASSERT_EQ(Pictures(document)["ok"], "");

    server.Serve("/ok.gif", Answer{304, "image/gif", {}, ""});
    server.Serve("/after.gif", Answer{410, "text/plain", {}, "gone"});
    shown.pane->Refresh();
    ASSERT_TRUE(test::WaitFor([&] { return Pictures(document)["after"] == "HTTP 410 Gone"; }))
        << testing::PrintToString(Pictures(document));
    EXPECT_EQ(server.Count("/ok.gif"), 2);
    EXPECT_EQ(Pictures(document)["ok"], "");
}

}  // namespace
}  // namespace mossbright
