#pragma once

#include <functional>

namespace mossbright {

/// Ends the program at once with `status`: standard output and error are
/// flushed, then the process exits without running destructors, atexit
/// handlers or any further event of any window. The browser's helper
/// processes end by themselves when their connection to this process closes.
[[noreturn]] void EndProgram(int status = 0);

/// Makes a request from outside to end (SIGTERM, SIGINT, SIGHUP) call
/// `handler` from the main loop (GLib's default context) instead of killing
/// the process, so that the program can clean up as when its window is
/// closed. A later call replaces the handler.
void OnEndRequested(std::function<void()> handler);

}  // namespace mossbright
