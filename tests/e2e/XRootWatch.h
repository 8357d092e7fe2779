#pragma once

#include <chrono>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace mossbright::test {

/// What a launcher and a user see of the X server (DISPLAY) around a start:
/// the startup-notification messages sent to the root window, which window
/// has the keyboard focus and which lies on top, and a window of its own
/// that can take the focus away from a program.
class XRootWatch {
  public:
    /// Connects and starts collecting startup-notification messages.
    XRootWatch();
    ~XRootWatch();
    XRootWatch(const XRootWatch&) = delete;
    XRootWatch& operator=(const XRootWatch&) = delete;

    /// Waits at most `timeout` for the startup-notification message that
    /// ends the sequence `id` ("remove: ID=id", the value quoted or not), as
    /// the root window's listeners receive it. `id` holds no blank, quote or
    /// backslash.
    bool WaitForRemove(const std::string& id, std::chrono::milliseconds timeout);
    /// Every message received so far.
    const std::vector<std::string>& StartupMessages() const { return messages_; }

    /// The server's time now, as a launcher puts it in a startup id.
    unsigned long ServerTime();

    /// Maps a window of this connection on top of the others and gives it
    /// the keyboard focus; returns it.
    unsigned long TakeFocus();

    /// The window with the keyboard focus.
    unsigned long FocusWindow();
    /// Whether top-level `upper` lies above `lower` in the stacking order.
    bool OnTopOf(unsigned long upper, unsigned long lower);
    /// The class part of WM_CLASS of `window`.
    std::string WindowClass(unsigned long window);

  private:
    void Collect();

    Display* display_ = nullptr;
    unsigned long own_ = 0;
    std::vector<std::string> messages_;
    /// Messages arrive in 20-byte pieces, each window's pieces in order.
    std::vector<std::pair<unsigned long, std::string>> partial_;
};

}  // namespace mossbright::test
