/*
 * Watches the X server over a connection of its own, by polling and without a thread. Events queue
 * up in Xlib until WaitForRemove calls Collect, which joins the pieces in partial_ and moves
 * finished texts to messages_. ServerTime and TakeFocus share one window, own_, made on first use;
 * they wait for events of that window alone, so root window messages stay queued for Collect.
 * Without a display the public calls return 0, false or an empty string.
 */
#include "e2e/XRootWatch.h"

// gtest first: Xlib defines macros (None, Bool) that clash with its names.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <thread>

namespace mossbright::test {
namespace {

// Xlib's default handler ends the process on a protocol error, which a window of another program
// that has just closed can cause. The handler is set for the whole process, not per connection.
int IgnoreError(Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

XRootWatch::XRootWatch() : display_(XOpenDisplay(nullptr)) {
    XSetErrorHandler(IgnoreError);
    if (!display_) {
        ADD_FAILURE() << "cannot open the X display (is DISPLAY set?)";
        return;
    }
    // Startup-notification messages go to the root window's listeners for
    // property changes.
    XSelectInput(display_, DefaultRootWindow(display_), PropertyChangeMask);
    // Makes sure the server has the event selection before the constructor returns, so messages
    // sent from then on are not missed.
    XSync(display_, False);
}

XRootWatch::~XRootWatch() {
    if (display_) XCloseDisplay(display_);
}

void XRootWatch::Collect() {
    const Atom begin = XInternAtom(display_, "_NET_STARTUP_INFO_BEGIN", False);
    const Atom more = XInternAtom(display_, "_NET_STARTUP_INFO", False);
    // XPending does not block, whereas XNextEvent would on an empty queue. Events of other kinds
    // are dropped here.
    while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type != ClientMessage || event.xclient.format != 8) continue;
        const XClientMessageEvent& message = event.xclient;
        if (message.message_type != begin && message.message_type != more) continue;
        auto piece = std::find_if(partial_.begin(), partial_.end(),
                                  [&](const auto& p) { return p.first == message.window; });
        if (message.message_type == begin) {
            // A new beginning from the same window discards its unfinished message.
            if (piece != partial_.end()) partial_.erase(piece);
            partial_.emplace_back(message.window, std::string());
            // emplace_back may move the elements, so the iterator is taken afresh.
            piece = std::prev(partial_.end());
        } else if (piece == partial_.end()) {
            // A continuation whose beginning was not seen cannot be completed.
            continue;
        }
        const char* bytes = message.data.b;
        const char* end = std::find(bytes, bytes + 20, '\0');
        piece->second.append(bytes, end);
        // A NUL byte ends the message. One of 45 characters comes as 20, 20 and 5 plus the NUL;
        // one of exactly 40 needs a third piece that starts with the NUL.
        if (end != bytes + 20) {
            messages_.push_back(piece->second);
            partial_.erase(piece);
        }
    }
}

bool XRootWatch::WaitForRemove(const std::string& id, std::chrono::milliseconds timeout) {
    if (!display_) return false;
    const std::string plain = "remove: ID=" + id;
    const std::string quoted = "remove: ID=\"" + id + "\"";
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Collects before looking at the clock, so a zero timeout still checks what has already
        // arrived.
        Collect();
        for (const std::string& message : messages_) {
            if (message == plain || message == quoted) return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

unsigned long XRootWatch::ServerTime() {
    if (!display_) return 0;
    // The first call therefore also takes the focus, unless TakeFocus was called before.
    if (!own_) TakeFocus();
    // A property change's event carries the server's time.
    const Atom stamp = XInternAtom(display_, "MOSSBRIGHT_TEST_TIME", False);
    // Even an empty value written over an empty one raises a PropertyNotify event.
    XChangeProperty(display_, own_, stamp, XA_STRING, 8, PropModeReplace, nullptr, 0);
    XEvent event;
    XWindowEvent(display_, own_, PropertyChangeMask, &event);
    return event.xproperty.time;
}

unsigned long XRootWatch::TakeFocus() {
    if (!display_) return 0;
    if (!own_) {
        own_ =
            XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1280, 1024, 0, 0, 0);
        XSelectInput(display_, own_, PropertyChangeMask | StructureNotifyMask);
        XMapRaised(display_, own_);
        XEvent event;
        // The server refuses focus to a window that is not viewable, so this blocks until the map
        // is reported.
        XWindowEvent(display_, own_, StructureNotifyMask, &event);
        while (event.type != MapNotify) XWindowEvent(display_, own_, StructureNotifyMask, &event);
    }
    XRaiseWindow(display_, own_);
    XSetInputFocus(display_, own_, RevertToParent, CurrentTime);
    XSync(display_, False);
    return own_;
}

unsigned long XRootWatch::FocusWindow() {
    if (!display_) return 0;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    return focus;
}

// Compares direct children of the root only: with the order {A, B, C}, C is on top of A. A window
// not in that list gives false.
bool XRootWatch::OnTopOf(unsigned long upper, unsigned long lower) {
    if (!display_) return false;
    Window root, parent;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count))
        return false;
    // Bottom first.
    const std::vector<Window> order(children, children + count);
    if (children) XFree(children);
    const auto up = std::find(order.begin(), order.end(), upper);
    const auto down = std::find(order.begin(), order.end(), lower);
    return up != order.end() && down != order.end() && up > down;
}

std::string XRootWatch::WindowClass(unsigned long window) {
    if (!display_) return {};
    // Xlib allocates both strings, so the class is copied before they are freed.
    XClassHint hint{};
    std::string name;
    if (XGetClassHint(display_, window, &hint)) {
        if (hint.res_class) name = hint.res_class;
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    return name;
}

}  // namespace mossbright::test
