#pragma once

namespace mossbright {

/// Sets DISPLAY to the name of the X display GDK opened, so that what the
/// program starts (the mail and web links) opens that display too: GTK's --display option names it
/// only to GDK. Does nothing on another window system. Call it once GTK is initialised, before
/// anything is started.
void ExportDisplayName();

}  // namespace mossbright
