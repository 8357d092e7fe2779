/*
 * Turns GLib's default main context until a condition holds or a deadline passes, with a short
 * timer armed for each turn.
 */
#include "support/MainLoop.h"

#include <glib.h>

namespace mossbright::test {

bool RunMainLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
                      const std::function<void()>& afterTurn) {
    const gint64 deadline = g_get_monotonic_time() + limit.count() * 1000;
    while (!done() && g_get_monotonic_time() < deadline) {
        GSource* tick = g_timeout_source_new(50);
        g_source_set_callback(
            tick, [](gpointer) { return G_SOURCE_REMOVE; }, nullptr, nullptr);
        g_source_attach(tick, nullptr);
        g_main_context_iteration(nullptr, TRUE);
        // Another event may have ended the turn first, so an unfired timer is removed here instead
        // of piling up.
        g_source_destroy(tick);
        g_source_unref(tick);
        if (afterTurn) afterTurn();
    }
    return done();
}

}  // namespace mossbright::test
