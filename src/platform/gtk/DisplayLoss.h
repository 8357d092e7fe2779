#pragma once

namespace mossbright {

/// Makes the loss of the connection to the X server (the server ended or
/// crashed, the session closed) call `handler` before the process ends,
/// instead of the toolkit's plain exit. `handler` must not return: nothing
/// of the toolkit can run any more, and it is expected to end the program
/// (EndProgram). Does nothing on a display other than X11.
void OnDisplayLost(void (*handler)());

}  // namespace mossbright
