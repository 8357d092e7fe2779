#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

typedef struct _XDisplay Display;

namespace mossbright::test {

/// A connection to the X server of DISPLAY, for acting on a started
/// program's windows as a window manager or a user would: no hook in the
/// program is needed. The benchmarks use it too, so it needs no test
/// framework.
class XDisplay {
  public:
    /// Opens DISPLAY. Throws std::runtime_error when it cannot, or when the
    /// server has no XTEST extension to type with.
    XDisplay();
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    /// The mapped top-level windows titled `title` (any title when it is
    /// empty) that belong to process `pid` (by _NET_WM_PID), so that
    /// programs of other tests on the same server are never confused with
    /// it. Menus and other override-redirect windows are left out.
    std::vector<unsigned long> FindWindows(const std::string& title, pid_t pid);

    /// Waits at most `timeout` for such a window; returns it, or 0.
    unsigned long WaitForWindow(const std::string& title, pid_t pid,
                                std::chrono::milliseconds timeout);

    /// The width and height of each picture in the window's _NET_WM_ICON,
    /// the icons a window manager and a task bar choose from, in the order
    /// the window lists them; empty when it has none.
    std::vector<std::pair<int, int>> IconSizes(unsigned long window);

    /// Sends the WM_DELETE_WINDOW client message, as a window manager does
    /// when the user presses the close box.
    void SendDeleteWindow(unsigned long window);

    /// Raises `window` and gives it the keyboard focus.
    void Focus(unsigned long window);
    /// Focuses the first top-level window of process `pid`; false when it
    /// has none (yet).
    bool FocusWindowOf(pid_t pid);

    /// A key name as XStringToKeysym knows it ("v", "Return", "F5"), pressed
    /// with Alt when `alt` is set and with Ctrl when `ctrl` is.
    struct Key {
        const char* name;
        bool alt = false;
        bool ctrl = false;
    };
    /// Presses and releases `key` through XTEST, into the focused window,
    /// and returns once the server has taken the events.
    void Press(const Key& key);
    /// Focuses `window` and presses `keys` one after another, giving the
    /// program time after each to open the menu the key names.
    void Type(unsigned long window, const std::vector<Key>& keys);

  private:
    Display* display_ = nullptr;
};

}  // namespace mossbright::test
