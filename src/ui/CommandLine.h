#pragma once

#include <optional>
#include <ostream>

namespace mossbright {

/// Reads the command line before anything starts. The program takes GTK's
/// own options (--display, --name, --class, --gtk-module,
/// --g-fatal-warnings and GTK's debugging options, with their values), which
/// it leaves to GTK, and answers two questions on `out`: "-h" or "--help"
/// prints a short usage (what the program is, where its settings file and
/// its pages live, the indicator hosts in force and the key file they come
/// from), "--version" its name and version; the first of them on the
/// command line wins, whatever else stands there. Without either, any other
/// argument is refused: it is named on `errors` with the usage, and the
/// exit status is 2. Returns the exit status when the program is to end
/// here, std::nullopt when it is to start. Opens no window and creates or
/// writes no file; only --help reads one, the indicator hosts' key file.
std::optional<int> AnswerCommandLine(int argc, char** argv, std::ostream& out,
                                     std::ostream& errors);

}  // namespace mossbright
