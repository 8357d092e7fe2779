// The program's panes on the real status pages: every name of the roster,
// however hostile, is shown as the literal text it is. The text is read as
// screen readers read it, from the lines the pane laid out: a name that had
// turned into markup would not be found, and markup found as text was
// escaped twice.
#include <atk/atk.h>
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/window.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "browser/gtk/PageAccessible.h"
#include "e2e/HostileContacts.h"
#include "pages/HtmlText.h"
#include "pages/IndicatorHosts.h"
#include "pages/StatusPages.h"
#include "pages/TempDir.h"
#include "roster/Roster.h"
#include "support/ScopedEnv.h"
#include "support/TestFiles.h"
#include "support/gtk/Widgets.h"
#include "support/session/IndicatorServer.h"
#include "ui/ProgramPanes.h"

namespace mossbright {
namespace {

using test::Contact;

/// The text a pane shows, line by line, as its document tells screen
/// readers.
std::string ShownText(Pane& pane) {
    AtkObject* document = test::FindChild<PageArea>(pane.widget())->get_accessible()->gobj();
    std::string text;
    for (int k = 0; k < atk_object_get_n_accessible_children(document); ++k) {
        AtkObject* line = atk_object_ref_accessible_child(document, k);
        gchar* shown = atk_text_get_text(ATK_TEXT(line), 0, -1);
        text += std::string(shown) + "\n";
        g_free(shown);
        g_object_unref(line);
    }
    return text;
}

int CountText(const std::string& shown, const std::string& text) {
    int count = 0;
    for (auto at = shown.find(text); at != std::string::npos; at = shown.find(text, at + 1)) {
        ++count;
    }
    return count;
}

TEST(PaneTextTest, EveryHostileNameShowsAsItsLiteralText) {
    test::ScratchDir runtime;
    // The panes' proxy answers every request at once; whatever a name could
    // load would go to it, which fetches nothing from outside.
    test::IndicatorServer proxy;
    test::ScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime.path());
    test::ScopedEnv httpProxy("http_proxy", proxy.ProxyUrl());
    test::ScopedEnv noProxy("no_proxy", std::nullopt);
    test::ScopedEnv noProxyUpper("NO_PROXY", std::nullopt);
    ForgetTempDir();

    const std::vector<Contact> hostile =
        test::HostileContacts("http://127.0.0.1:" + std::to_string(proxy.port()));
    std::vector<Contact> contacts = hostile;
    // A name CP932 cannot hold in full reaches the page partly as character
    // references and must still read as itself, a reference typed by the
    // user included.
    contacts.push_back({ICQ, "102", "日本語 ☃ 😀 &#9731;"});
    ClearRoster();
    for (const Contact& c : contacts) ASSERT_TRUE(AddContact(c.network, c.id, c.name));
    const FileOutcome written = WritePages();
    ASSERT_TRUE(written.ok()) << ProblemLine(written);

    ProgramPanes factory;
    Gtk::Window window;
    Gtk::Box box(Gtk::ORIENTATION_HORIZONTAL);
    window.add(box);
    window.set_default_size(1200, 600);
    std::array<std::unique_ptr<Pane>, NetworkCount> panes;
    for (Network network : AllNetworks) {
        panes[network] = factory.Create();
        box.pack_start(panes[network]->widget(), true, true);
    }
    window.show_all();
    for (Network network : AllNetworks) panes[network]->Navigate(PagePath(network));
    std::array<std::string, NetworkCount> shown;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (Network network : AllNetworks) {
        while (CountText(shown[network] = ShownText(*panes[network]), "\n") <
                   static_cast<int>(Roster[network].Count) &&
               std::chrono::steady_clock::now() < end) {
            test::Drain(10);
        }
    }

    for (const Contact& c : contacts) {
        SCOPED_TRACE(PageFileNames[c.network] + std::string(": ") + c.name);
        EXPECT_EQ(CountText(shown[c.network], c.name), 1) << "the name is not shown as it is";
    }
    EXPECT_EQ(CountText(shown[ICQ], "☃"), 1);
    // The escaped form of each name is what its page holds; shown, it would
    // mean the name had been escaped twice.
    for (const Contact& c : hostile) {
        SCOPED_TRACE(PageFileNames[c.network] + std::string(": ") + c.name);
        const std::string escaped = HtmlTextCp932(c.name);
        ASSERT_NE(escaped, c.name);
        ASSERT_NE(test::ReadFile(PagePath(c.network)).find(escaped), std::string::npos);
        EXPECT_EQ(CountText(shown[c.network], escaped), 0);
    }
    // The image addresses are in every page but are no text of it.
    const std::array<const char*, NetworkCount> hosts = {ICQIndicatorHost, YahooIndicatorHost,
                                                         OdigoIndicatorHost};
    for (Network network : AllNetworks) {
        ASSERT_NE(test::ReadFile(PagePath(network)).find(hosts[network]), std::string::npos);
        EXPECT_EQ(CountText(shown[network], hosts[network]), 0) << PageFileNames[network];
    }
    ClearRoster();
}

}  // namespace
}  // namespace mossbright
