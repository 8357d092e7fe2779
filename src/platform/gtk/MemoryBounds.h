#pragma once

namespace mossbright {

/// Memory bounds for the panes' helper processes, in MB of resident memory
/// (what WebKit measures). With 3 x 51 contacts the web process stays near
/// 160 MB and the network process near 70 MB. The web process's limit is
/// about twice its size, so no real roster comes near it; the network
/// process gets as much, because with 150 MB it was ended while passing on
/// huge answers and the panes' loads failed. An indicator service that
/// sends huge answers cannot keep either process above its limit: WebKit
/// drops caches from 60 % of the limit, harder from 80 %, and ends the
/// process at the limit itself (the pane then reloads, as after a crash).
/// Each process looks at its size every MemoryPollSeconds, WebKit's own
/// default: every look costs each process a few milliseconds, so a look
/// every 5 s raised the idle program's CPU from 0.05 to 0.4 s a minute.
inline constexpr unsigned WebProcessLimitMb = 300;
inline constexpr unsigned NetworkProcessLimitMb = 300;
inline constexpr unsigned MemoryPollSeconds = 30;

}  // namespace mossbright
