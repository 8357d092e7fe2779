// The program's real browser panes on the real status pages: every name of
// the roster, however hostile, is shown as the literal text it is. The
// panes run no script, so the text is read with WebKit's find controller,
// which matches rendered text only: a name that had turned into markup
// would not be found, and markup found as text was escaped.
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/window.h>
#include <webkit2/webkit2.h>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "e2e/HostileContacts.h"
#include "pages/HtmlText.h"
#include "pages/IndicatorHosts.h"
#include "pages/StatusPages.h"
#include "pages/TempDir.h"
#include "platform/gtk/WebPane.h"
#include "roster/Roster.h"
#include "support/ScopedEnv.h"
#include "support/TestFiles.h"
#include "support/session/IndicatorServer.h"

namespace mossbright {
namespace {

using namespace std::chrono_literals;
using test::Contact;
using test::IndicatorServer;
using test::ScopedEnv;
using test::ScratchDir;

/// Runs the default main context until `done` holds, at most `timeout`.
/// Returns whether it holds.
bool IterateUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    return true;
}

/// The web view inside a pane's widget.
WebKitWebView* ViewOf(Pane& pane) {
    WebKitWebView* found = nullptr;
    GtkWidget* widget = GTK_WIDGET(pane.widget().gobj());
    if (WEBKIT_IS_WEB_VIEW(widget)) return WEBKIT_WEB_VIEW(widget);
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    gtk_container_foreach(
        GTK_CONTAINER(widget),
        [](GtkWidget* child, gpointer data) {
            if (WEBKIT_IS_WEB_VIEW(child))
                *static_cast<WebKitWebView**>(data) = WEBKIT_WEB_VIEW(child);
        },
        &found);
    return found;
}

/// Follows one view's loads from construction on.
class LoadWatch {
  public:
    explicit LoadWatch(WebKitWebView* view) : view_(view) {
        changed_ =
            g_signal_connect(view, "load-changed",
                             G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                                 if (event == WEBKIT_LOAD_FINISHED) {
                                     static_cast<LoadWatch*>(self)->finished = true;
                                 }
                             }),
                             this);
        failed_ = g_signal_connect(view, "load-failed",
                                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar* uri,
                                                  GError* error, gpointer self) {
                                       static_cast<LoadWatch*>(self)->error =
                                           std::string(uri) + ": " + error->message;
                                       return FALSE;
                                   }),
                                   this);
    }
    ~LoadWatch() {
        g_signal_handler_disconnect(view_, changed_);
        g_signal_handler_disconnect(view_, failed_);
    }
    LoadWatch(const LoadWatch&) = delete;
    LoadWatch& operator=(const LoadWatch&) = delete;

    bool finished = false;
    std::string error;  ///< why the load failed, empty when it did not

  private:
    WebKitWebView* view_;
    gulong changed_;
    gulong failed_;
};

/// How often `text` occurs, case and all, in the rendered text of the page
/// shown by `view`; -1 when WebKit gives no answer within a few seconds.
int CountText(WebKitWebView* view, const std::string& text) {
    WebKitFindController* finder = webkit_web_view_get_find_controller(view);
    int count = -1;
    gulong counted = g_signal_connect(finder, "counted-matches",
                                      G_CALLBACK(+[](WebKitFindController*, guint n, gpointer out) {
                                          *static_cast<int*>(out) = static_cast<int>(n);
                                      }),
                                      &count);
    webkit_find_controller_count_matches(finder, text.c_str(), WEBKIT_FIND_OPTIONS_NONE, 1000);
    IterateUntil([&] { return count >= 0; }, 5s);
    g_signal_handler_disconnect(finder, counted);
    return count;
}

/// Text that lies in every page's markup but is never shown: the start of
/// the network's indicator image address.
std::string IndicatorHostOf(Network network) {
    static constexpr std::array<const char*, NetworkCount> Hosts = {
        ICQIndicatorHost, YahooIndicatorHost, OdigoIndicatorHost};
    return Hosts[network];
}

TEST(WebPaneTextTest, EveryHostileNameShowsAsItsLiteralText) {
    ScratchDir runtime;
    // The panes' proxy answers every request at once, so that no image
    // holds up a page's load and no indicator host is looked up.
    IndicatorServer proxy;
    // WebKit's network process reads the proxy when it starts, with the
    // first view.
    ScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime.path());
    ScopedEnv httpProxy("http_proxy", proxy.ProxyUrl());
    ScopedEnv noProxy("no_proxy", std::nullopt);
    ScopedEnv noProxyUpper("NO_PROXY", std::nullopt);
    ForgetTempDir();

    // Whatever a name could load would go to the proxy, which fetches
    // nothing from outside.
    const std::vector<Contact> hostile =
        test::HostileContacts("http://127.0.0.1:" + std::to_string(proxy.port()));
    std::vector<Contact> contacts = hostile;
    // A name CP932 cannot hold in full reaches the page partly as character
    // references and must still read as itself, a reference typed by the
    // user included.
    contacts.push_back({ICQ, "102", "日本語 ☃ 😀 &#9731;"});
    ClearRoster();
    for (const Contact& c : contacts) ASSERT_TRUE(AddContact(c.network, c.id, c.name));
    const PagesResult written = WritePages();
    ASSERT_TRUE(written.ok()) << written.path << ": " << written.reason;

    WebPaneFactory factory;
    Gtk::Window window;
    Gtk::Box box(Gtk::ORIENTATION_HORIZONTAL);
    window.add(box);
    window.set_default_size(1200, 600);
    std::array<std::unique_ptr<Pane>, NetworkCount> panes;
    std::array<WebKitWebView*, NetworkCount> views{};
    std::vector<std::unique_ptr<LoadWatch>> loads;
    for (Network network : AllNetworks) {
        panes[network] = factory.Create();
        box.pack_start(panes[network]->widget(), true, true);
        views[network] = ViewOf(*panes[network]);
        ASSERT_NE(views[network], nullptr) << "the pane holds no web view";
        loads.push_back(std::make_unique<LoadWatch>(views[network]));
    }
    window.show_all();
    for (Network network : AllNetworks) panes[network]->Navigate(PagePath(network));
    for (Network network : AllNetworks) {
        const LoadWatch& load = *loads[network];
        ASSERT_TRUE(IterateUntil([&] { return load.finished; }, 10s))
            << PageFileNames[network] << " did not finish loading";
        ASSERT_EQ(load.error, "") << PageFileNames[network];
    }

    for (const Contact& c : contacts) {
        SCOPED_TRACE(PageFileNames[c.network] + std::string(": ") + c.name);
        EXPECT_EQ(CountText(views[c.network], c.name), 1) << "the name is not shown as it is";
    }
    EXPECT_EQ(CountText(views[ICQ], "☃"), 1);
    // The escaped form of each name is what its page holds; shown, it would
    // mean the name had been escaped twice.
    for (const Contact& c : hostile) {
        SCOPED_TRACE(PageFileNames[c.network] + std::string(": ") + c.name);
        const std::string escaped = HtmlTextCp932(c.name);
        ASSERT_NE(escaped, c.name);
        ASSERT_NE(test::ReadFile(PagePath(c.network)).find(escaped), std::string::npos);
        EXPECT_EQ(CountText(views[c.network], escaped), 0);
    }
    // The image addresses are in every page but are no text of it.
    for (Network network : AllNetworks) {
        ASSERT_NE(test::ReadFile(PagePath(network)).find(IndicatorHostOf(network)),
                  std::string::npos);
        EXPECT_EQ(CountText(views[network], IndicatorHostOf(network)), 0) << PageFileNames[network];
    }
    ClearRoster();
}

}  // namespace
}  // namespace mossbright
