#pragma once

namespace mossbright {

/// Ends the program at once with `status`: standard output and error are
/// flushed, then the process exits without running destructors, atexit
/// handlers or any further event of any window. The browser's helper
/// processes end by themselves when their connection to this process closes.
[[noreturn]] void EndProgram(int status = 0);

}  // namespace mossbright
