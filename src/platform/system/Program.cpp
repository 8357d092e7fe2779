/*
 * Ends the process in order and probes for spare descriptors. Cleanup actions gather in one list
 * that EndProgram empties before it exits, while end signals reach a single replaceable handler
 * through GLib's main loop, so they take effect only while that loop runs.
 */
#include "platform/system/Program.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <vector>

#include "platform/system/FileIo.h"

namespace mossbright {
namespace {

std::function<void()>& EndHandler() {
    static std::function<void()> handler;
    return handler;
}

std::vector<std::function<void()>>& EndActions() {
    static std::vector<std::function<void()>> actions;
    return actions;
}

gboolean OnEndSignal(gpointer) {
    if (EndHandler()) EndHandler()();
    return G_SOURCE_CONTINUE;
}

}  // namespace

void EndProgram(int status) {
    auto& actions = EndActions();
    while (!actions.empty()) {
        // Off the list before it runs, so an action that calls EndProgram itself goes on with the
        // remaining ones instead of repeating.
        const std::function<void()> action = std::move(actions.back());
        actions.pop_back();
        action();
    }
    // _exit skips the flush that a normal exit gives stdio buffers.
    std::fflush(nullptr);
    _exit(status);
}

void OnProgramEnd(std::function<void()> action) {
    EndActions().push_back(std::move(action));
}

int FreeDescriptors(int wanted) {
    std::vector<Descriptor> opened;
    while (static_cast<int>(opened.size()) < wanted) {
        Descriptor fd(open("/dev/null", O_RDONLY | O_CLOEXEC));
        if (!fd.valid()) break;
        opened.push_back(std::move(fd));
    }
    return static_cast<int>(opened.size());
}

void OnEndRequested(std::function<void()> handler) {
    static bool installed = false;
    EndHandler() = std::move(handler);
    // The signal sources look the handler up at each signal, so replacing it needs no second set.
    if (installed) return;
    installed = true;
    // GLib turns the signals into main-loop events, where the handler may do
    // anything a window event may.
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(signal, OnEndSignal, nullptr);
}

}  // namespace mossbright
