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
    WindowSlot(const WindowSlot&) = delete;
    WindowSlot& operator=(const WindowSlot&) = delete;

    /// The window, created now if it does not exist.
    Window& Get() {
        if (!window_) {
            window_ = factory_();
            window_->signal_delete_event().connect([this](GdkEventAny*) {
                Destroy();
                return true;  // the slot, not GTK, ends the window
            });
        }
        return *window_;
    }

    /// Whether the window exists now. After a modal show returns, the window
    /// may have been closed with its close box: check before reading it.
    bool Exists() const { return window_ != nullptr; }

    /// Destroys the window as the close box does: it disappears at once (a
    /// modal show of it returns) and the next Get creates a new one. Safe
    /// from the window's delete event, which GTK delivers holding its own
    /// reference to the window; other handlers of the window must not call
    /// it, since their widgets would go while they run.
    void Destroy() { window_.reset(); }

  private:
    Factory factory_;
    std::unique_ptr<Window> window_;
};

}  // namespace mossbright
