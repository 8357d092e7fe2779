#pragma once

#include <gtkmm/window.h>

#include "platform/system/InstanceChannel.h"

namespace mossbright {

/// The running instance's side of a second start: while the object lives,
/// every request arriving on `channel` brings `window` to the front, with
/// the launcher's timestamp (X11) or activation token (Wayland) that came
/// with it, so that the desktop lets it take the focus.
class InstancePresenter {
  public:
    InstancePresenter(InstanceChannel& channel, Gtk::Window& window);
    ~InstancePresenter();
    InstancePresenter(const InstancePresenter&) = delete;
    InstancePresenter& operator=(const InstancePresenter&) = delete;

  private:
    void Present(const PresentRequest& request);

    InstanceChannel& channel_;
    Gtk::Window& window_;
};

/// The X server time a startup id carries after its "_TIME", or 0 (the
/// toolkit's "now") when it carries none.
unsigned StartupIdTime(const std::string& startupId);

/// The second start, run instead of the program when another instance
/// holds the lock: asks the instance listening in `directory` (this
/// session's private directory) to present its main window, passing on
/// DESKTOP_STARTUP_ID and XDG_ACTIVATION_TOKEN, or, when none answers
/// there, the instance listening in `runningDirectory` (where the running
/// copy recorded its channel: another session's), then completes the
/// launcher's X11 startup notification itself ("remove" to the root window),
/// so that the launcher stops showing "starting" even when the running
/// instance cannot answer. Opens no window, reads and writes no file, never
/// waits on the other instance. Returns false when the running copy listens
/// in another session (`runningDirectory` is set and is not `directory`)
/// and could not be reached, for the caller to say so; true otherwise, also
/// when this session's own instance could not answer, or where the running
/// copy listens is not known (it has no channel, or is still starting).
bool HandOverToRunningInstance(const std::string& directory, const std::string& runningDirectory);

}  // namespace mossbright
