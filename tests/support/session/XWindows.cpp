/*
 * Finds another program's windows through Xlib and acts on them with window-manager messages and
 * synthetic XTEST keys. A search walks the window tree from the root and keeps viewable windows
 * whose title and process id match; waiting for a window and focusing by process build on it.
 * Typing sets the focus first, because the faked keys go to whichever window holds it. The methods
 * share one display connection, and the error handler installed with it lets requests on vanished
 * windows fail quietly.
 */
#include "support/session/XWindows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <stdexcept>
#include <thread>

namespace mossbright::test {
namespace {

std::string Title(Display* display, Window window) {
    char* name = nullptr;
    std::string title;
    if (XFetchName(display, window, &name) && name) title = name;
    if (name) XFree(name);
    return title;
}

// Gives -1 when the window carries no usable _NET_WM_PID, so such a window matches no real
// process.
long WindowPid(Display* display, Window window) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    long pid = -1;
    Atom property = XInternAtom(display, "_NET_WM_PID", False);
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data && count == 1 && format == 32) {
        pid = *reinterpret_cast<long*>(data);
    }
    if (data) XFree(data);
    return pid;
}

/// Searches the tree a few levels down: a window manager, when there is
/// one, puts top-level windows into frames.
void Collect(Display* display, Window parent, int depth, const std::string& title, pid_t pid,
             std::vector<unsigned long>& found) {
    Window root, up;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count)) return;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        // A match is not searched further, so its own children are not reported beside it. Other
        // windows are descended into while depth lasts: starting from 2, the search reaches the
        // root's children, their children and one level more.
        if (XGetWindowAttributes(display, children[i], &attributes) &&
            attributes.map_state == IsViewable && !attributes.override_redirect &&
            (title.empty() || Title(display, children[i]) == title) &&
            WindowPid(display, children[i]) == pid) {
            found.push_back(children[i]);
        } else if (depth > 0) {
            Collect(display, children[i], depth - 1, title, pid, found);
        }
    }
    if (children) XFree(children);
}

/// Windows of the started programs come and go while the tree is searched;
/// a request on one that has just gone must not end the test (Xlib's
/// default handler exits the process).
int IgnoreError(Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

XDisplay::XDisplay() : display_(XOpenDisplay(nullptr)) {
    // The handler holds for the whole process, not just this connection, and the destructor leaves
    // it in place.
    XSetErrorHandler(IgnoreError);
    if (!display_) throw std::runtime_error("cannot open the X display (is DISPLAY set?)");
    int event, error, major, minor;
    if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) {
        // A constructor that throws gets no destructor call, so the connection has to be closed
        // here.
        XCloseDisplay(display_);
        throw std::runtime_error("the X server has no XTEST extension");
    }
}

XDisplay::~XDisplay() {
    XCloseDisplay(display_);
}

std::vector<unsigned long> XDisplay::FindWindows(const std::string& title, pid_t pid) {
    std::vector<unsigned long> found;
    XSync(display_, False);
    Collect(display_, DefaultRootWindow(display_), 2, title, pid, found);
    return found;
}

unsigned long XDisplay::WaitForWindow(const std::string& title, pid_t pid,
                                      std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The search comes before the clock check, so even a zero timeout looks once.
        std::vector<unsigned long> found = FindWindows(title, pid);
        if (!found.empty()) return found.front();
        if (std::chrono::steady_clock::now() >= deadline) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::vector<std::pair<int, int>> XDisplay::IconSizes(unsigned long window) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::vector<std::pair<int, int>> sizes;
    Atom property = XInternAtom(display_, "_NET_WM_ICON", False);
    // Xlib hands 32-bit items over as longs. Each picture is its width, its
    // height and then that many pixels.
    if (XGetWindowProperty(display_, window, property, 0, 1 << 20, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) == Success &&
        data && format == 32) {
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        // For a 16x16 and a 32x32 picture the property has 2 + 256 + 2 + 1024 = 1284 items: i goes
        // from 0 to 258 to 1284, where the loop ends.
        for (unsigned long i = 0; i + 2 <= count;) {
            const unsigned long width = items[i], height = items[i + 1];
            sizes.emplace_back(static_cast<int>(width), static_cast<int>(height));
            // A picture whose pixels run past the data is still listed, but nothing after it can
            // be located. The loop condition keeps count - i - 2 from wrapping below zero.
            if (width * height > count - i - 2) break;
            i += 2 + width * height;
        }
    }
    if (data) XFree(data);
    return sizes;
}

void XDisplay::SendDeleteWindow(unsigned long window) {
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // An empty event mask sends the message to the client that created the window.
    XSendEvent(display_, window, False, NoEventMask, &event);
    XFlush(display_);
}

void XDisplay::Focus(unsigned long window) {
    XRaiseWindow(display_, window);
    XSetInputFocus(display_, window, RevertToParent, CurrentTime);
    // Waits until the server has processed the focus request, so that keys faked afterwards do not
    // overtake it.
    XSync(display_, False);
}

bool XDisplay::FocusWindowOf(pid_t pid) {
    const std::vector<unsigned long> windows = FindWindows("", pid);
    if (windows.empty()) return false;
    Focus(windows.front());
    return true;
}

void XDisplay::Press(const Key& key) {
    const KeyCode alt = XKeysymToKeycode(display_, XK_Alt_L);
    const KeyCode ctrl = XKeysymToKeycode(display_, XK_Control_L);
    const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(key.name));
    // Modifiers go down before the key and come up after it, in reverse order; one left down would
    // alter the keys that follow.
    if (key.ctrl) XTestFakeKeyEvent(display_, ctrl, True, CurrentTime);
    if (key.alt) XTestFakeKeyEvent(display_, alt, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    if (key.alt) XTestFakeKeyEvent(display_, alt, False, CurrentTime);
    if (key.ctrl) XTestFakeKeyEvent(display_, ctrl, False, CurrentTime);
    XSync(display_, False);
}

void XDisplay::Type(unsigned long window, const std::vector<Key>& keys) {
    Focus(window);
    for (const Key& key : keys) {
        Press(key);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
}

}  // namespace mossbright::test
