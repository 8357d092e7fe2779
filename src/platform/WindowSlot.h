#pragma once

#include <gtkmm/window.h>

#include <functional>
#include <memory>

namespace mossbright {

/// Shows `window` modally and returns once it has been hidden or destroyed.
/// Until then no other window of the program takes input, but the main
/// context keeps dispatching, so timers of other windows go on ticking.
void ShowModal(Gtk::Window& window);

/// Holds one secondary window for the run: created at first use (its
/// constructor is its Load), hidden by its own commands with its contents
/// kept, destroyed by the title bar's close box and created anew, with Load
/// run again, at the next use.
template <class Window>
class WindowSlot {
public:
    using Factory = std::function<std::unique_ptr<Window>()>;

    explicit WindowSlot(Factory factory) : factory_(std::move(factory)) {}

    /// The window, created now if it does not exist.
    Window& Get() {
        if (!window_) {
            window_ = factory_();
            window_->signal_delete_event().connect([this](GdkEventAny*) {
                Destroy();
                return true;  // the slot, not GTK, owns the window's end
            });
        }
        return *window_;
    }

    bool Exists() const { return window_ != nullptr; }

    /// Destroys the window now (as the close box does); a modal show of it
    /// returns.
    void Destroy() { window_.reset(); }

private:
    Factory factory_;
    std::unique_ptr<Window> window_;
};

}  // namespace mossbright
