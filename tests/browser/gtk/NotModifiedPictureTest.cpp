// A 304 that no request asked for, as a cache on the way may send one: the
// pane keeps the picture it shows rather than marking it broken.
#include <atk/atk.h>
#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <string>

#include "browser/gtk/BrowserPane.h"
#include "browser/gtk/PageAccessible.h"
#include "support/ScopedEnv.h"
#include "support/gtk/Widgets.h"
#include "support/http/TestHttpServer.h"
#include "support/session/IndicatorServer.h"

namespace mossbright {
namespace {

using test::Answer;

// What a screen reader is told of the picture in the document's line
// `line`: "" for a picture shown, the reason for a broken one; "(none)"
// while the line has no picture.
std::string PictureIn(AtkObject* document, int line) {
    if (atk_object_get_n_accessible_children(document) <= line) return "(none)";
    AtkObject* row = atk_object_ref_accessible_child(document, line);
    std::string said = "(none)";
    if (atk_object_get_n_accessible_children(row) == 1) {
        AtkObject* picture = atk_object_ref_accessible_child(row, 0);
        const char* description = atk_object_get_description(picture);
        said = description ? description : "";
        g_object_unref(picture);
    }
    g_object_unref(row);
    return said;
}

TEST(NotModifiedPictureTest, AnUnaskedNotModifiedKeepsThePictureOnShow) {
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
    // order, so once the second has its answer the first has had its own.
    FetchLimits limits;
    limits.maxConnectionsPerHost = 1;
    BrowserPaneFactory factory(
        [&](const std::string&, std::string& bytes) {
            bytes = page;
            return FileOutcome::Success();
        },
        {}, limits);
    auto pane = factory.Create();
    Gtk::Window window;
    window.set_default_size(177, 201);
    window.add(pane->widget());
    window.show_all();
    pane->Navigate("page");
    AtkObject* document = test::FindChild<PageArea>(pane->widget())->get_accessible()->gobj();
    // A line's picture reads "" while it loads too: the second line's reason
    // says that the first has had its answer.
    ASSERT_TRUE(test::WaitFor([&] { return PictureIn(document, 1) == "HTTP 404 Not Found"; }));
    ASSERT_EQ(PictureIn(document, 0), "");

    server.Serve("/ok.gif", Answer{304, "image/gif", {}, ""});
    server.Serve("/after.gif", Answer{410, "text/plain", {}, "gone"});
    pane->Refresh();
    ASSERT_TRUE(test::WaitFor([&] { return PictureIn(document, 1) == "HTTP 410 Gone"; }))
        << PictureIn(document, 1);
    EXPECT_EQ(server.Count("/ok.gif"), 2);
    EXPECT_EQ(PictureIn(document, 0), "");
}

}  // namespace
}  // namespace mossbright
