// What a pane loads, fetches and keeps, without a display: pages from an
// injected reader, pictures from a real HTTP server on 127.0.0.1.
#include "browser/PageView.h"

#include <gtest/gtest.h>
#include <cerrno>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "TestImages.h"
#include "support/MainLoop.h"
#include "support/http/TestHttpServer.h"

namespace mossbright {
namespace {

using namespace std::chrono_literals;
using test::Answer;
using test::RunMainLoopUntil;
using test::TestHttpServer;

/// The width the tests lay their pages out at, as a pane would.
constexpr int Width = 300;

Answer Picture(int size, Answer::Delivery delivery = Answer::Delivery::Whole) {
    Answer answer;
    answer.body = test::SavedImage("png", size, size);
    answer.delivery = delivery;
    return answer;
}

Answer Silent() {
    Answer answer;
    answer.delivery = Answer::Delivery::Never;
    return answer;
}

/// Stands in for the widget: counts what it is told and lays the page out
/// when asked to, as the pane does.
struct Widget : PageViewObserver {
    PageView* view = nullptr;
    int replaced = 0;
    int updates = 0;
    std::vector<std::string> messages;

    void PageReplaced() override { ++replaced; }
    void MessageShown(const std::string& text) override { messages.push_back(text); }
    void Update(bool reflow) override {
        ++updates;
        if (reflow && view->page()) view->page()->Layout(Width);
    }
};

class PageViewTest : public ::testing::Test {
  protected:
    PageViewTest() { widget.view = &view; }

    /// A page of `pictures` (paths on the server, no size of their own in
    /// the page) below a block `above` pixels high.
    std::string Page(const std::vector<std::string>& pictures, int above = 20) const {
        std::string page =
            "<html><body><div style=\"height:" + std::to_string(above) + "px\">names</div>";
        for (const std::string& path : pictures) page += "<img src=\"" + server.Url(path) + "\">";
        return page + "</body></html>";
    }

    /// How wide the picture of `path` is shown on the page on show: 0 until
    /// the page has one for it.
    int Shown(const std::string& path) {
        PageLayout* page = view.page();
        if (!page) return -1;
        page->Layout(Width);
        for (const PageLayout::Line& line : page->Lines()) {
            for (const PageLayout::Piece& piece : line) {
                if (piece.image && piece.text == server.Url(path)) return piece.width;
            }
        }
        return -1;
    }

    TestHttpServer server;
    std::map<std::string, std::string> files;
    /// Runs as the page is read, before the reader hands it out.
    std::function<void()> whileReading;
    PageView::PageReader read = [this](const std::string& path, std::string& bytes) {
        if (whileReading) whileReading();
        const auto found = files.find(path);
        if (found == files.end()) return SystemFailure(ENOENT, path);
        bytes = found->second;
        return FileOutcome::Success();
    };
    ImageSession session;
    Widget widget;
    PageView view{read, session, widget};
};

// A new page cancels what the page before it still waits for: the old
// request's connection closes, so no answer of it can reach the new page.
TEST_F(PageViewTest, ANewPageCancelsTheRequestsOfThePageBefore) {
    server.Serve("/old.png", Silent());
    server.Serve("/new.png", Picture(14));
    files["a"] = Page({"/old.png"});
    files["b"] = Page({"/new.png"});
    view.Navigate("a");
    ASSERT_TRUE(RunMainLoopUntil([&] { return server.Count("/old.png") == 1; }));
    view.Navigate("b");
    EXPECT_TRUE(RunMainLoopUntil([&] { return server.Abandoned() == 1; }, 5s))
        << "the old page's request is still open";
    EXPECT_TRUE(RunMainLoopUntil([&] { return Shown("/new.png") == 14; }));
}

// A refresh keeps the place the page was scrolled to and the pictures on
// show until their fresh answers come; a new page starts at its top.
TEST_F(PageViewTest, ARefreshKeepsThePlaceAndThePicturesOnShow) {
    server.Serve("/a.png", Picture(14));
    files["p"] = Page({"/a.png"}, 2000);
    files["q"] = Page({}, 2000);
    view.Navigate("p");
    ASSERT_TRUE(RunMainLoopUntil([&] { return Shown("/a.png") == 14; }));
    view.ScrollTo(700);

    server.Serve("/a.png", Picture(20, Answer::Delivery::Held));
    view.Refresh();
    ASSERT_TRUE(RunMainLoopUntil([&] { return widget.replaced == 2; })) << "read again";
    ASSERT_TRUE(RunMainLoopUntil([&] { return server.Count("/a.png") == 2; }));
    EXPECT_EQ(view.top(), 700);
    EXPECT_EQ(Shown("/a.png"), 14) << "the picture on show, until its fresh answer";
    server.ReleaseHeld();
    EXPECT_TRUE(RunMainLoopUntil([&] { return Shown("/a.png") == 20; })) << "the fresh answer";
    EXPECT_EQ(view.top(), 700);

    view.Navigate("q");
    EXPECT_EQ(view.top(), 0);
}

// However many pictures arrive in one turn of the main loop, the page is
// laid out once for them: here six answers are all sent before the loop
// runs again, and every turn is counted.
TEST_F(PageViewTest, PicturesArrivingTogetherCostOneLayout) {
    std::vector<std::string> paths;
    for (int k = 1; k <= 6; ++k) {
        paths.push_back("/" + std::to_string(k) + ".png");
        server.Serve(paths.back(), Picture(14, Answer::Delivery::Held));
    }
    files["p"] = Page(paths);
    view.Navigate("p");
    ASSERT_TRUE(RunMainLoopUntil([&] { return server.Requests().size() == paths.size(); }));
    ASSERT_TRUE(RunMainLoopUntil([&] { return widget.updates == 1; })) << "the page laid out";

    server.ReleaseHeld();
    ASSERT_TRUE(server.WaitForAnswers(paths.size(), 20s));
    int most = 0;
    int before = widget.updates;
    const bool all = RunMainLoopUntil(
        [&] {
            return std::all_of(paths.begin(), paths.end(),
                               [&](const std::string& path) { return Shown(path) == 14; }) &&
                   widget.updates > 1;
        },
        20s,
        [&] {
            most = std::max(most, widget.updates - before);
            before = widget.updates;
        });
    EXPECT_TRUE(all);
    EXPECT_EQ(most, 1) << "layouts in one turn of the main loop";
}

// The pictures are what a refresh is waited on for: their requests are on
// their way before the page is read again. The reader waits for the server
// to see the refresh's request, which it can only do if the request was
// written before the reader ran. A page read again with other pictures asks
// for the new ones.
TEST_F(PageViewTest, ARefreshAsksForThePicturesBeforeReadingThePageAgain) {
    server.ServeOthers(Picture(14));
    files["p"] = Page({"/a.png", "/b.png"});
    view.Navigate("p");
    ASSERT_TRUE(RunMainLoopUntil([&] { return Shown("/a.png") == 14 && Shown("/b.png") == 14; }));

    files["p"] = Page({"/a.png", "/c.png"});
    bool asked = false;
    whileReading = [&] {
        asked = server.WaitFor(
            [](const std::vector<TestHttpServer::Request>& requests) {
                return std::count_if(requests.begin(), requests.end(), [](const auto& request) {
                           return request.path == "/a.png" || request.path == "/b.png";
                       }) > 2;
            },
            5s);
    };
    view.Refresh();
    ASSERT_TRUE(RunMainLoopUntil([&] { return widget.replaced == 2; })) << "read again";
    EXPECT_TRUE(asked) << "the page was read before any picture was asked for again";
    EXPECT_TRUE(RunMainLoopUntil([&] { return Shown("/c.png") == 14; }));
    EXPECT_EQ(Shown("/b.png"), -1);
    EXPECT_EQ(server.Count("/c.png"), 1);
}

}  // namespace
}  // namespace mossbright
