/*
 * Finds a program's window on the X display by process id, gives it the input focus and injects
 * key events through XTEST. The server delivers injected keys to whichever window holds the focus,
 * so Focus has to return true before OpenViewMenu or PressR is called. All of them share the one
 * display connection that the constructor opens and the destructor closes.
 */
#include "KeySender.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <stdexcept>

namespace mossbright::bench {
namespace {

pid_t WindowPid(Display* display, Window window) {
    // True means the atom is looked up but not created; None then says that no client has used the
    // property, so no window can match.
    Atom pid_atom = XInternAtom(display, "_NET_WM_PID", True);
    if (pid_atom == None) return 0;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    pid_t pid = 0;
    if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data != nullptr) {
        // Xlib hands out format 32 data as an array of long, even where long has 64 bits, hence
        // the cast.
        if (count == 1 && format == 32) pid = static_cast<pid_t>(*reinterpret_cast<long*>(data));
        XFree(data);
    }
    return pid;
}

}  // namespace

KeySender::KeySender() : display_(XOpenDisplay(nullptr)) {
    int event, error, major, minor;
    if (display_ == nullptr) throw std::runtime_error("cannot open the X display");
    if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) {
        throw std::runtime_error("the X server has no XTEST extension");
    }
}

KeySender::~KeySender() {
    XCloseDisplay(display_);
}

bool KeySender::Focus(pid_t pid) {
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    Window found = None;
    if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
        // Without a window manager the program's toplevels are children of
        // the root window.
        for (unsigned int i = 0; i < count && found == None; ++i) {
            XWindowAttributes attributes;
            // Only a viewable window will do: XSetInputFocus on one that is not yet mapped raises
            // a BadMatch error. Override-redirect windows, such as popup menus, are passed over.
            if (WindowPid(display_, children[i]) == pid &&
                XGetWindowAttributes(display_, children[i], &attributes) &&
                attributes.map_state == IsViewable && attributes.override_redirect == False) {
                found = children[i];
            }
        }
        XFree(children);
    }
    if (found == None) return false;
    XRaiseWindow(display_, found);
    XSetInputFocus(display_, found, RevertToParent, CurrentTime);
    // Waits until the server has handled the raise and the focus change, so keys sent afterwards
    // find the focus already moved.
    XSync(display_, False);
    return true;
}

// Only queues the press and the release; the callers flush.
void KeySender::Tap(unsigned long keysym) {
    KeyCode code = XKeysymToKeycode(display_, keysym);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
}

void KeySender::OpenViewMenu() {
    KeyCode alt = XKeysymToKeycode(display_, XK_Alt_L);
    // Alt stays down around the whole tap: Alt down, V down, V up, Alt up.
    XTestFakeKeyEvent(display_, alt, True, CurrentTime);
    Tap(XK_v);
    XTestFakeKeyEvent(display_, alt, False, CurrentTime);
    XFlush(display_);
}

void KeySender::PressR() {
    Tap(XK_r);
    XFlush(display_);
}

}  // namespace mossbright::bench
