// A page that cannot be shown puts a line in its pane; however long the
// line (a long scratch path, a long reason), the fixed main window keeps its
// width and the line stays inside its pane.
#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/main.h>
#include <gtkmm/stack.h>
#include <sys/stat.h>

#include "pages/PagesTestSupport.h"
#include "platform/system/ProgramDirectory.h"
#include "ui/ProgramPanes.h"
#include "ui/frmMain.h"

namespace mossbright {
namespace {

void Flush() {
    while (Gtk::Main::events_pending()) Gtk::Main::iteration(false);
}

TEST(PaneMessageTest, ALongFailureLineKeepsTheWindowWidth) {
    test::PagesEnvironment env;
    test::ScopedEnv proxy("http_proxy", "http://127.0.0.1:9/");  // nothing is fetched
    test::ScratchDir program;
    OverrideProgramDirectory(program.path());
    // A runtime directory with a long name, and directories where two pages
    // belong: two long lines, one with no blank in it at all.
    const std::string runtime = env.root.file(std::string(150, 'r'));
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    env.SetRuntimeDir(runtime);
    const std::string pages = runtime + "/mossbright/";
    ASSERT_EQ(mkdir(pages.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((pages + "icqlist.htm").c_str(), 0700), 0);

    ProgramPanes factory;
    frmMain window([&] { return factory.Create(); }, frmMain::Commands{});
    window.Load();
    window.show();
    Flush();

    // The client area: on Wayland the window also holds the frame and
    // shadow GTK draws itself.
    auto* form = dynamic_cast<Gtk::Container*>(window.get_child());
    ASSERT_NE(form, nullptr);
    const int width = form->get_allocated_width();
    EXPECT_EQ(width, 434);
    int labels = 0;
    // Every pane's line fits within the pane that shows it.
    std::function<void(Gtk::Widget&)> visit = [&](Gtk::Widget& widget) {
        if (auto* stack = dynamic_cast<Gtk::Stack*>(&widget)) {
            if (auto* label = dynamic_cast<Gtk::Label*>(stack->get_visible_child())) {
                ++labels;
                EXPECT_LE(label->get_allocated_width(), stack->get_allocated_width());
                EXPECT_LE(stack->get_allocated_width(), 2655 / 15) << label->get_text();
            }
        }
        if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
            for (Gtk::Widget* child : container->get_children()) visit(*child);
        }
    };
    visit(*form);
    EXPECT_EQ(labels, 3) << "every pane shows a line";
}

}  // namespace
}  // namespace mossbright
