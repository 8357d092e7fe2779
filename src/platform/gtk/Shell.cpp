#include "platform/gtk/Shell.h"

#include <gdkmm/applaunchcontext.h>
#include <gdkmm/display.h>
#include <giomm/appinfo.h>
#include <glibmm/error.h>

namespace mossbright {

bool DesktopOpener::Open(const std::string& uri) {
    // The handler starts in the current directory, which the program has
    // already made its own directory; no launch option names a directory on
    // this desktop, and none is needed. A launch context from the display
    // lets the handler come up on the right screen with startup
    // notification; without a display GIO does without one.
    Glib::RefPtr<Gio::AppLaunchContext> context;
    if (auto display = Gdk::Display::get_default()) context = display->get_app_launch_context();
    try {
        return Gio::AppInfo::launch_default_for_uri(uri, context);
    } catch (const Glib::Error&) {
        // No handler registered for the scheme, or it could not be started:
        // the caller shows nothing either way.
        return false;
    }
}

}  // namespace mossbright
