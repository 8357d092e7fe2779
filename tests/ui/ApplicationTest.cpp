// The start without the C library's CP932 module, whose loading is made to
// fail (the shared object cannot be mapped executable): no contact could be
// read or saved as it is, so the start says why and goes no further.
#include "ui/Application.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/window.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>

#include "pages/PagesTestSupport.h"
#include "platform/system/ProgramDirectory.h"
#include "support/FailingSystemCall.h"

namespace mossbright {
namespace {

/// What the first window the start opened shows: a message window's two
/// texts, which it is then closed with; any other window ends the child at
/// once (status 3), since the start went on.
struct FirstWindow {
    std::string text;

    static gboolean Look(gpointer data) {
        auto& seen = *static_cast<FirstWindow*>(data);
        for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
            if (!window->get_visible()) continue;
            auto* message = dynamic_cast<Gtk::MessageDialog*>(window);
            if (message == nullptr) _exit(3);
            seen.text = message->property_text().get_value() + "\n" +
                        message->property_secondary_text().get_value();
            message->response(Gtk::RESPONSE_OK);
            return G_SOURCE_REMOVE;
        }
        return G_SOURCE_CONTINUE;
    }
};

TEST(ApplicationTest, WithoutTheCp932ConverterTheStartSaysWhyAndStops) {
    test::PagesEnvironment env;
    test::ScratchDir program;
    const int status = test::RunInChild([&] {
        OverrideProgramDirectory(program.path());
        if (!test::FailSystemCall(SYS_mmap, EPERM, 2, PROT_EXEC)) return 2;
        FirstWindow seen;
        g_idle_add(&FirstWindow::Look, &seen);
        char name[] = "mossbright";
        char* arguments[] = {name, nullptr};
        const int result = RunApplication(1, arguments);
        if (result != 1) return 4;
        return seen.text == "Mossbrightを起動できません。\niconv cannot convert CP932 to UTF-8" ? 0
                                                                                                : 5;
    });
    if (status == 2) GTEST_SKIP() << "cannot install a system call filter here";
    EXPECT_EQ(status, 0) << "3: the start went on; 4: it did not end with status 1; 5: the "
                            "message does not name the converter";
}

}  // namespace
}  // namespace mossbright
