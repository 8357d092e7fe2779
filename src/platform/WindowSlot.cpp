#include "platform/WindowSlot.h"

#include <glibmm/main.h>

namespace mossbright {

void ShowModal(Gtk::Window& window) {
    // Shared with the handlers, which may outlive this call's frame only if
    // the window does; the window may be destroyed while the loop runs.
    auto loop = Glib::MainLoop::create(false);
    auto done = std::make_shared<bool>(false);
    auto finish = [loop, done] {
        if (*done) return;
        *done = true;
        loop->quit();
    };
    sigc::connection onHide = window.signal_hide().connect(finish);
    sigc::connection onUnmap = window.signal_unmap().connect(finish);
    // Deleting the C++ object hides the window first, which ends the loop;
    // the destroy notification covers a window torn down without being shown.
    window.add_destroy_notify_callback(new std::function<void()>(finish), [](void* data) -> void* {
        auto* callback = static_cast<std::function<void()>*>(data);
        (*callback)();
        delete callback;
        return nullptr;
    });
    window.set_modal(true);
    window.show();
    window.present();
    if (!*done) loop->run();
    // The window may be gone now; the connections die with it, and a dead
    // connection's disconnect is a no-op.
    onHide.disconnect();
    onUnmap.disconnect();
}

}  // namespace mossbright
