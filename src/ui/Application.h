#pragma once

namespace mossbright {

/// Runs Mossbright: the single-instance test, the program directory as the
/// current directory, then the main window until it is closed or the
/// process is asked to end (SIGTERM, SIGINT, SIGHUP), which deletes the pages
/// and ends the process with status 0. Returns only when another instance
/// is already running, with status 0 and nothing read, written or shown.
int RunApplication(int argc, char** argv);

}  // namespace mossbright
