#include "platform/gtk/InstancePresenter.h"

#include <gdk/gdk.h>
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <cstdlib>

namespace mossbright {
namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

/// Sends the "remove" message for `startupId` to the root window of the X
/// display in DISPLAY, if there is one, and waits until the server has it.
void CompleteX11Startup(const std::string& startupId) {
    // Only X11 knows these ids; a Wayland session's DISPLAY is XWayland's.
    gdk_set_allowed_backends("x11");
    if (!gdk_init_check(nullptr, nullptr)) return;
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return;
    gdk_display_notify_startup_complete(display, startupId.c_str());
    gdk_display_sync(display);
}

}  // namespace

unsigned StartupIdTime(const std::string& startupId) {
    const auto at = startupId.rfind("_TIME");
    if (at == std::string::npos) return 0;
    const std::string digits = startupId.substr(at + 5);
    if (digits.empty() || digits.size() > 10 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    const unsigned long long time = std::strtoull(digits.c_str(), nullptr, 10);
    return time <= 0xffffffffULL ? static_cast<unsigned>(time) : 0;
}

InstancePresenter::InstancePresenter(InstanceChannel& channel, Gtk::Window& window)
    : channel_(channel), window_(window) {
    channel_.Watch([this](const PresentRequest& request) { Present(request); });
}

InstancePresenter::~InstancePresenter() {
    channel_.Watch(nullptr);
}

void InstancePresenter::Present(const PresentRequest& request) {
#ifdef GDK_WINDOWING_WAYLAND
    // The token lets the compositor give our surface the focus, and ends
    // the launcher's startup sequence with it. Launchers on Wayland pass it
    // in both variables; some only as DESKTOP_STARTUP_ID.
    GdkDisplay* display = gdk_display_get_default();
    const std::string& token =
        request.activationToken.empty() ? request.startupId : request.activationToken;
    if (GDK_IS_WAYLAND_DISPLAY(display) && !token.empty()) {
        gdk_wayland_display_set_startup_notification_id(display, token.c_str());
    }
#endif
    window_.present(StartupIdTime(request.startupId));
}

bool HandOverToRunningInstance(const std::string& directory, const std::string& runningDirectory) {
    PresentRequest request{Environment("DESKTOP_STARTUP_ID"), Environment("XDG_ACTIVATION_TOKEN")};
    // Unknown: the running copy has no channel, or is still starting.
    const bool elsewhere = !runningDirectory.empty() && runningDirectory != directory;
    const bool reached = SendPresentRequest(directory, request) ||
                         (elsewhere && SendPresentRequest(runningDirectory, request));
    if (PresentRequestValueFits(request.startupId)) CompleteX11Startup(request.startupId);
    return reached || !elsewhere;
}

}  // namespace mossbright
