#include "platform/gtk/WindowSlot.h"

#include <glibmm/main.h>

namespace mossbright {
namespace {

struct ModalState {
    Glib::RefPtr<Glib::MainLoop> loop = Glib::MainLoop::create(false);
    bool done = false;
    bool destroyed = false;
};
using SharedState = std::shared_ptr<ModalState>;

void Finish(ModalState& state) {
    if (state.done) return;
    state.done = true;
    state.loop->quit();
}

void OnHide(GtkWidget*, gpointer data) {
    Finish(**static_cast<SharedState*>(data));
}

void OnDestroy(GtkWidget*, gpointer data) {
    ModalState& state = **static_cast<SharedState*>(data);
    state.destroyed = true;
    Finish(state);
}

void FreeState(gpointer data, GClosure*) {
    delete static_cast<SharedState*>(data);
}

}  // namespace

void ShowModal(Gtk::Window& window) {
    // The handlers are plain GObject handlers whose data GLib frees with the
    // window, so nothing dangles if the window is destroyed while shown; a
    // window still alive afterwards gets its handlers removed here.
    auto state = std::make_shared<ModalState>();
    GtkWidget* widget = GTK_WIDGET(window.gobj());
    gulong onHide = g_signal_connect_data(widget, "hide", G_CALLBACK(OnHide),
                                          new SharedState(state), FreeState, GConnectFlags(0));
    gulong onDestroy = g_signal_connect_data(widget, "destroy", G_CALLBACK(OnDestroy),
                                             new SharedState(state), FreeState, GConnectFlags(0));
    window.set_modal(true);
    window.show();
    window.present();
    if (!state->done) state->loop->run();
    if (state->destroyed) return;
    g_signal_handler_disconnect(widget, onHide);
    g_signal_handler_disconnect(widget, onDestroy);
}

}  // namespace mossbright
