#pragma once

#include <functional>

namespace mossbright {

/// Ends the program at once with `status`: the OnProgramEnd actions run
/// (the latest first), standard output and error are flushed, then the
/// process exits without running destructors, atexit handlers or any
/// further event of any window. The browser's helper
/// processes end by themselves when their connection to this process closes.
[[noreturn]] void EndProgram(int status = 0);

/// Makes EndProgram run `action` first, for what must not outlive the
/// process (a socket file others would find); each call adds one.
void OnProgramEnd(std::function<void()> action);

/// How many more descriptors the process can open now, counted up to
/// `wanted`: each is tried, then closed again.
int FreeDescriptors(int wanted);

/// Makes a request from outside to end (SIGTERM, SIGINT, SIGHUP) call
/// `handler` from the main loop (GLib's default context) instead of killing
/// the process, so that the program can clean up as when its window is
/// closed. A later call replaces the handler.
void OnEndRequested(std::function<void()> handler);

}  // namespace mossbright
