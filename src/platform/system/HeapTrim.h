#pragma once

namespace mossbright {

/// Keeps every thread's allocations in the one main heap arena. A program
/// this size gains nothing from an arena per thread, and each arena would
/// keep its own free pages. Call first thing in main, before any thread.
void UseOneHeapArena();

/// Hands the heap's free pages back to the system from the main loop a
/// quarter of a second from now, once the layout and redraw that follow a
/// load's last picture are over. Calls made before that trim runs ask for no
/// second one.
void TrimHeapSoon();

}  // namespace mossbright
