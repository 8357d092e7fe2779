// The floor for the pane benchmark: the least a program can do to show three
// local HTML pages in three embedded WebKit views. It shares no code with
// Mossbright and keeps every WebKit setting at its default. The second and
// third views are related to the first, so the three share one web process,
// as any program showing a few small pages would make them; with
// --unrelated each view is made on its own and gets a web process of its own.
//
// Usage: bare_panes [--unrelated] PAGE1 PAGE2 PAGE3
//
// The window has the same client size and pane sizes as the main window, and
// a View menu whose "今すぐ更新(_R)" item reloads the three views, so the
// driver can send both programs the same keys (Alt+V, R). Each time all three
// views have finished a load or reload, one line "loaded" goes to stdout.

#include <webkit2/webkit2.h>

#include <gtkmm.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

struct Pane {
    int x, y, width, height;
};

// Pixel geometry of the three panes in the client area below the menu bar.
constexpr std::array<Pane, 3> Panes = {
    {{16, 24, 97, 201}, {128, 24, 97, 201}, {240, 24, 177, 201}}};
constexpr int ClientWidth = 434;
constexpr int ClientHeight = 243;

class BareWindow : public Gtk::Window {
  public:
    BareWindow(const std::array<std::string, 3>& uris, bool related) {
        set_title("bare_panes");
        set_resizable(false);

        auto* view_item = Gtk::manage(new Gtk::MenuItem("表示(_V)", true));
        auto* view_menu = Gtk::manage(new Gtk::Menu);
        auto* reload_item = Gtk::manage(new Gtk::MenuItem("今すぐ更新(_R)", true));
        reload_item->signal_activate().connect([this] { Reload(); });
        view_menu->append(*reload_item);
        view_item->set_submenu(*view_menu);
        menu_bar_.append(*view_item);

        fixed_.set_size_request(ClientWidth, ClientHeight);
        for (std::size_t i = 0; i < views_.size(); ++i) {
            GtkWidget* view = related && i > 0 ? webkit_web_view_new_with_related_view(views_[0])
                                               : webkit_web_view_new();
            views_[i] = WEBKIT_WEB_VIEW(view);
            g_signal_connect(view, "load-changed", G_CALLBACK(&BareWindow::OnLoadChanged), this);
            Gtk::Widget* widget = Gtk::manage(Glib::wrap(view));
            widget->set_size_request(Panes[i].width, Panes[i].height);
            fixed_.put(*widget, Panes[i].x, Panes[i].y);
        }
        box_.pack_start(menu_bar_, Gtk::PACK_SHRINK);
        box_.pack_start(fixed_, Gtk::PACK_SHRINK);
        add(box_);
        show_all();

        for (std::size_t i = 0; i < views_.size(); ++i) {
            webkit_web_view_load_uri(views_[i], uris[i].c_str());
        }
    }

  private:
    void Reload() {
        pending_ = static_cast<int>(views_.size());
        for (WebKitWebView* view : views_) {
            webkit_web_view_reload(view);
        }
    }

    static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
        auto* window = static_cast<BareWindow*>(self);
        if (event == WEBKIT_LOAD_FINISHED && --window->pending_ == 0) {
            std::fputs("loaded\n", stdout);
            std::fflush(stdout);
        }
    }

    Gtk::Box box_{Gtk::ORIENTATION_VERTICAL};
    Gtk::MenuBar menu_bar_;
    Gtk::Fixed fixed_;
    std::array<WebKitWebView*, 3> views_{};
    int pending_ = 3;
};

std::string FileUri(const char* path) {
    GError* error = nullptr;
    gchar* absolute = g_canonicalize_filename(path, nullptr);
    gchar* uri = g_filename_to_uri(absolute, nullptr, &error);
    g_free(absolute);
    if (uri == nullptr) {
        std::fprintf(stderr, "bare_panes: %s\n", error->message);
        g_error_free(error);
        return {};
    }
    std::string result = uri;
    g_free(uri);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    Gtk::Main kit(argc, argv);
    const bool related = !(argc > 1 && std::string(argv[1]) == "--unrelated");
    const int first = related ? 1 : 2;
    if (argc != first + 3) {
        std::fputs("usage: bare_panes [--unrelated] PAGE1 PAGE2 PAGE3\n", stderr);
        return 2;
    }
    std::array<std::string, 3> uris;
    for (int i = 0; i < 3; ++i) {
        uris[i] = FileUri(argv[first + i]);
        if (uris[i].empty()) {
            return 2;
        }
    }
    BareWindow window(uris, related);
    window.signal_hide().connect([] { Gtk::Main::quit(); });
    Gtk::Main::run(window);
    return 0;
}
