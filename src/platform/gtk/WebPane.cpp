#include "platform/gtk/WebPane.h"

#include <glibmm/convert.h>
#include <gtk/gtk.h>
#include <gtkmm/label.h>
#include <gtkmm/stack.h>
#include <webkit2/webkit2.h>

#include "platform/gtk/MemoryBounds.h"

namespace mossbright {
namespace {

void ReloadAfterCrash(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) {
    webkit_web_view_reload(view);
}

WebKitMemoryPressureSettings* MemoryBound(unsigned limit_mb) {
    WebKitMemoryPressureSettings* bound = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(bound, limit_mb);
    // The strict threshold first: the conservative one must stay below it.
    webkit_memory_pressure_settings_set_strict_threshold(bound, 0.8);
    webkit_memory_pressure_settings_set_conservative_threshold(bound, 0.6);
    webkit_memory_pressure_settings_set_kill_threshold(bound, 1.0);
    webkit_memory_pressure_settings_set_poll_interval(bound, MemoryPollSeconds);
    return bound;
}

/// The panes' web context: bounded web and network processes, and the
/// document-viewer cache model (local pages, no history).
WebKitWebContext* NewWebContext() {
    // The network process takes the bound in force when it is started.
    WebKitMemoryPressureSettings* network = MemoryBound(NetworkProcessLimitMb);
    webkit_website_data_manager_set_memory_pressure_settings(network);
    webkit_memory_pressure_settings_free(network);
    WebKitMemoryPressureSettings* web = MemoryBound(WebProcessLimitMb);
    auto* context = WEBKIT_WEB_CONTEXT(
        g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", web, NULL));
    webkit_memory_pressure_settings_free(web);
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    return context;
}

/// Every web view of the program is made here, so that all share one
/// configuration.
WebKitWebView* NewWebView(WebKitWebView* related) {
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_javascript(settings, FALSE);
    webkit_settings_set_enable_javascript_markup(settings, FALSE);
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    WebKitWebView* view;
    if (related) {
        view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                            "settings", settings, NULL));
    } else {
        // Classic scroll bars: overlay ones fade in and out for seconds after
        // every load and refresh, redrawing both the program and its web
        // process at frame rate while nothing else happens. The desktop's
        // classic bars stay put and cost nothing when still.
        g_object_set(gtk_settings_get_default(), "gtk-overlay-scrolling", FALSE, NULL);
        WebKitWebContext* context = NewWebContext();
        view = WEBKIT_WEB_VIEW(
            g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, NULL));
        g_object_unref(context);  // the view holds it
    }
    g_object_unref(settings);
    g_object_ref_sink(view);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(ReloadAfterCrash), nullptr);
    return view;
}

class WebPane : public Pane {
  public:
    explicit WebPane(WebKitWebView* view) : view_(view) {
        // The line wraps within the pane, anywhere in a long path, and never
        // asks for more width than the pane has: the fixed window grows to
        // what its children would like (a wrapping label likes its whole
        // line), so the label likes a single character's width and takes
        // the pane's.
        message_.set_line_wrap(true);
        message_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
        message_.set_max_width_chars(1);
        // A path is shown as it is: no hyphen where it breaks.
        PangoAttrList* attributes = pango_attr_list_new();
        pango_attr_list_insert(attributes, pango_attr_insert_hyphens_new(FALSE));
        gtk_label_set_attributes(message_.gobj(), attributes);
        pango_attr_list_unref(attributes);
        message_.set_selectable(true);
        message_.set_xalign(0);
        message_.set_yalign(0);
        stack_.add(message_);
        gtk_container_add(GTK_CONTAINER(stack_.gobj()), GTK_WIDGET(view_));
        gtk_widget_show(GTK_WIDGET(view_));
        message_.show();
        stack_.set_visible_child(*Glib::wrap(GTK_WIDGET(view_)));
    }
    ~WebPane() override { g_object_unref(view_); }

    void Navigate(const std::string& path) override {
        // GLib builds the URI, so that blanks, "#", "%" and non-ASCII bytes
        // in the path are escaped properly.
        gchar* absolute = g_canonicalize_filename(path.c_str(), nullptr);
        GError* error = nullptr;
        gchar* uri = g_filename_to_uri(absolute, nullptr, &error);
        g_free(absolute);
        if (!uri) {
            ShowMessage(Glib::filename_display_name(path) + ": " + error->message);
            g_error_free(error);
            return;
        }
        path_ = path;
        stack_.set_visible_child(*Glib::wrap(GTK_WIDGET(view_)));
        webkit_web_view_load_uri(view_, uri);
        g_free(uri);
    }

    void Refresh() override {
        if (stack_.get_visible_child() == &message_) {
            // The page could not be written before; once it has been (the
            // editor rewrites the pages), the pane shows it again.
            if (!path_.empty() && g_file_test(path_.c_str(), G_FILE_TEST_IS_REGULAR)) {
                Navigate(path_);
            }
            return;
        }
        webkit_web_view_reload_bypass_cache(view_);
    }

    void ShowMessage(const std::string& text) override {
        message_.set_text(text);
        stack_.set_visible_child(message_);
    }

    Gtk::Widget& widget() override { return stack_; }

  private:
    WebKitWebView* view_;
    std::string path_;  ///< the page last navigated to
    Gtk::Stack stack_;
    Gtk::Label message_;
};

}  // namespace

WebPaneFactory::WebPaneFactory() = default;

WebPaneFactory::~WebPaneFactory() {
    if (first_) g_object_unref(first_);
}

std::unique_ptr<Pane> WebPaneFactory::Create() {
    WebKitWebView* view = NewWebView(first_);
    if (!first_) first_ = WEBKIT_WEB_VIEW(g_object_ref(view));
    return std::make_unique<WebPane>(view);
}

}  // namespace mossbright
