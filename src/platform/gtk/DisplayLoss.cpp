#include "platform/gtk/DisplayLoss.h"

#include <X11/Xlib.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>

#include <cstdlib>

namespace mossbright {
namespace {

void (*lostHandler)() = nullptr;

int OnIoError(Display*) {
    if (lostHandler) lostHandler();
    // Xlib ends the process when an I/O error handler returns.
    std::_Exit(1);
}

}  // namespace

void OnDisplayLost(void (*handler)()) {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return;
    lostHandler = handler;
    XSetIOErrorHandler(OnIoError);
}

}  // namespace mossbright
