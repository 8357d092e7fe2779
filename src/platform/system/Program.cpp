#include "platform/system/Program.h"

#include <glib-unix.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

namespace mossbright {
namespace {

std::function<void()>& EndHandler() {
    static std::function<void()> handler;
    return handler;
}

gboolean OnEndSignal(gpointer) {
    if (EndHandler()) EndHandler()();
    return G_SOURCE_CONTINUE;
}

}  // namespace

void EndProgram(int status) {
    std::fflush(nullptr);
    _exit(status);
}

void OnEndRequested(std::function<void()> handler) {
    static bool installed = false;
    EndHandler() = std::move(handler);
    if (installed) return;
    installed = true;
    // GLib turns the signals into main-loop events, where the handler may do
    // anything a window event may.
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(signal, OnEndSignal, nullptr);
}

}  // namespace mossbright
