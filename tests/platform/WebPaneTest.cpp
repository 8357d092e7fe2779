#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/stack.h>
#include <gtkmm/window.h>

#include "platform/gtk/WebPane.h"
#include "support/TestFiles.h"

namespace mossbright {
namespace {

bool ShowsMessage(Pane& pane) {
    auto& stack = dynamic_cast<Gtk::Stack&>(pane.widget());
    return dynamic_cast<Gtk::Label*>(stack.get_visible_child()) != nullptr;
}

// A pane whose page could not be written shows a line instead; a refresh
// brings the page back only once the page file exists.
TEST(WebPaneTest, RefreshShowsThePageAgainOnceItExists) {
    setenv("http_proxy", "http://127.0.0.1:9/", 1);  // the page fetches nothing anyway
    test::ScratchDir dir;
    const std::string page = dir.file("icqlist.htm");
    WebPaneFactory factory;
    auto pane = factory.Create();
    Gtk::Window window;
    window.add(pane->widget());
    window.show_all();

    pane->Navigate(page);
    pane->ShowMessage(page + ": No such file or directory");
    EXPECT_TRUE(ShowsMessage(*pane));
    pane->Refresh();
    EXPECT_TRUE(ShowsMessage(*pane));

    test::WriteFile(page, "<HTML><body>Taro</body></html>\r\n");
    pane->Refresh();
    EXPECT_FALSE(ShowsMessage(*pane));
}

}  // namespace
}  // namespace mossbright
