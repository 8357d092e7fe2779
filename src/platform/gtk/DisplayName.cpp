/*
 * Copies the default GDK display's name into the environment, replacing a DISPLAY already set; X11
 * only.
 */
#include "platform/gtk/DisplayName.h"

#include <gdk/gdk.h>
#include <gdk/gdkx.h>

namespace mossbright {

void ExportDisplayName() {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return;
    g_setenv("DISPLAY", gdk_display_get_name(display), TRUE);
}

}  // namespace mossbright
