#include "platform/system/HeapTrim.h"

#include <glib.h>
#include <malloc.h>

namespace mossbright {
namespace {

constexpr guint TrimDelayMs = 250;

}  // namespace

void UseOneHeapArena() {
    mallopt(M_ARENA_MAX, 1);
}

void TrimHeapSoon() {
    static guint pending = 0;
    if (pending) return;
    // A moment later, after the layout and the frame GTK paints for it, so
    // that what they free is given back too.
    pending = g_timeout_add_full(
        G_PRIORITY_LOW, TrimDelayMs,
        [](gpointer) -> gboolean {
            pending = 0;
            malloc_trim(0);
            return G_SOURCE_REMOVE;
        },
        nullptr, nullptr);
}

}  // namespace mossbright
