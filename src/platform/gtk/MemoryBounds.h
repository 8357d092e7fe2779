#pragma once

namespace mossbright {

/// Memory bounds for the panes' helper processes, in MB of resident memory
/// (what WebKit measures). With 3 x 51 contacts the web process stays near
/// 160 MB and the network process near 70 MB; the limits are about twice
/// that, so no real roster comes near them, while an indicator service that
/// sends huge answers cannot keep either process above its limit: WebKit
/// drops caches from 60 % of the limit, harder from 80 %, and ends the
/// process at the limit itself (the pane then reloads, as after a crash).
/// Each process looks at its size every MemoryPollSeconds.
inline constexpr unsigned WebProcessLimitMb = 300;
inline constexpr unsigned NetworkProcessLimitMb = 300;
inline constexpr unsigned MemoryPollSeconds = 5;

}  // namespace mossbright
