// The four windows and the save-failure message as a user meets them, each
// shown on its own on a real X server: every control is found by its
// layout name.
#include <glibmm/main.h>
#include <gtest/gtest.h>
#include <gtkmm/messagedialog.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gtk/Shell.h"
#include "platform/gtk/WebPane.h"
#include "roster/Roster.h"
#include "ui/EditorBench.h"
#include "ui/frmMain.h"
#include "ui/frmVer.h"

namespace mossbright::test {
namespace {

/// Waits until `window` is on the screen with its size settled.
void WaitUntilShown(Gtk::Window& window) {
    for (int tries = 0; tries < 500 && !window.get_mapped(); ++tries) Drain(10);
    ASSERT_TRUE(window.get_mapped()) << window.get_title();
    Drain(100);
}

/// Builds the window called `which` ("main", "editor", "add", "about" or
/// "message"), shows it and runs `inspect` on it, then takes it down.
class WindowBench {
  public:
    WindowBench() {
        ClearRoster();
        // A few contacts, so that the lists show lines.
        AddContact(ICQ, "12345678", "山田太郎");
        AddContact(Yahoo, "taro_yamada", "Taro");
        AddContact(Odigo, "4242", "花子");
    }
    ~WindowBench() { ClearRoster(); }

    void With(const std::string& which, const std::function<void(Gtk::Window&)>& inspect) {
        if (which == "message") {
            WithMessage(inspect);
            return;
        }
        Gtk::Window& window = Make(which);
        window.show();
        WaitUntilShown(window);
        inspect(window);
        window.hide();
        Drain();
    }

  private:
    Gtk::Window& Make(const std::string& which) {
        if (which == "main") {
            main_ =
                std::make_unique<frmMain>([this] { return panes_.Create(); }, frmMain::Commands{});
            return *main_;
        }
        if (which == "editor") return editors_.Editor().Get();
        if (which == "add") return editors_.AddDialog().Get();
        about_ = std::make_unique<frmVer>(opener_);
        return *about_;
    }

    // The message runs its own modal loop; it is looked at from inside it.
    void WithMessage(const std::function<void(Gtk::Window&)>& inspect) {
        Gtk::Window owner;
        Glib::signal_idle().connect_once([&] {
            for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
                auto* message = dynamic_cast<Gtk::MessageDialog*>(window);
                if (message == nullptr) continue;
                WaitUntilShown(*message);
                inspect(*message);
                message->response(Gtk::RESPONSE_OK);
            }
        });
        ShowWriteFailure(owner, "/home/user/.local/share/mossbright/mb.inf",
                         "No space left on device");
    }

    WebPaneFactory panes_;
    DesktopOpener opener_;
    std::unique_ptr<frmMain> main_;
    EditorWindows editors_{[] {}};
    std::unique_ptr<frmVer> about_;
};

struct NamesCase {
    const char* window;
    std::vector<std::string> names;
};

void PrintTo(const NamesCase& c, std::ostream* out) {
    *out << c.window;
}

class ControlNames : public testing::TestWithParam<NamesCase> {};

// Tests and accessibility tools find a control by the name it has in the
// window's layout.
TEST_P(ControlNames, EveryControlCarriesItsLayoutName) {
    WindowBench bench;
    bench.With(GetParam().window, [](Gtk::Window& window) {
        for (const std::string& name : GetParam().names) {
            SCOPED_TRACE(name);
            Gtk::Widget* control = FindWidget(window, name);
            ASSERT_NE(control, nullptr);
            EXPECT_TRUE(control->get_visible());
        }
    });
}

std::vector<std::string> Indexed(const std::string& array, int count) {
    std::vector<std::string> names;
    for (int k = 0; k < count; ++k) names.push_back(array + "(" + std::to_string(k) + ")");
    return names;
}

std::vector<std::string> Join(std::vector<std::string> names,
                              const std::vector<std::string>& more) {
    names.insert(names.end(), more.begin(), more.end());
    return names;
}

INSTANTIATE_TEST_SUITE_P(
    Windows, ControlNames,
    testing::Values(NamesCase{"main", Join(Indexed("mnuAutoReload", 4),
                                           {"Label1", "Label2", "Label3", "Label4", "WebBrowser1",
                                            "WebBrowser2", "WebBrowser3", "Line1", "Line2",
                                            "mnuEdit", "mnuAdd", "mnuView", "mnuAutoRe",
                                            "mnuReload", "mnuHelp", "mnuWS", "mnuVer"})},
                    NamesCase{"editor", Join(Indexed("DelButton", 3),
                                             {"Label1", "Label2", "Label3", "List1", "List2",
                                              "List3", "Command1", "Command2", "Command4"})},
                    NamesCase{"add", Join(Indexed("Option1", 3),
                                          {"Text1", "Label1", "Text2", "Command1", "Command2"})},
                    NamesCase{"about",
                              {"VerPicture1", "VerLabel1", "VerLabel2", "VerLabel3", "VerLabel4",
                               "VerLabel5", "MailLabel", "Line1", "Line2", "frmVerOK"}}),
    [](const auto& info) { return std::string(info.param.window); });

}  // namespace
}  // namespace mossbright::test
