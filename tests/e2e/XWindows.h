#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace mossbright::test {

/// A connection to the test's X server (DISPLAY), for acting on a started
/// program's windows as a window manager or a user would.
class XDisplay {
  public:
    XDisplay();
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    bool ok() const { return display_ != nullptr; }

    /// The mapped top-level windows titled `title` that belong to process
    /// `pid` (by _NET_WM_PID), so that programs of other tests on the same
    /// server are never confused with it.
    std::vector<unsigned long> FindWindows(const std::string& title, pid_t pid);

    /// Waits at most `timeout` for such a window; returns it, or 0.
    unsigned long WaitForWindow(const std::string& title, pid_t pid,
                                std::chrono::milliseconds timeout);

    /// Sends the WM_DELETE_WINDOW client message, as a window manager does
    /// when the user presses the close box.
    void SendDeleteWindow(unsigned long window);

    /// Gives `window` the keyboard focus and types `keys` through XTest, each
    /// entry a key name as XStringToKeysym knows it ("v", "Return"), pressed
    /// with Alt when `alt` is set for it.
    struct Key {
        const char* name;
        bool alt = false;
    };
    void Type(unsigned long window, const std::vector<Key>& keys);

  private:
    Display* display_ = nullptr;
};

}  // namespace mossbright::test
