#pragma once

#include <optional>
#include <ostream>

namespace mossbright {

/// Answers the two questions a command line may ask before anything starts:
/// "--help" prints a short usage (what the program is, where its settings
/// file and its pages live) and "--version" its name and version, to `out`;
/// the first of them on the command line wins. Returns the exit status (0)
/// when one was answered, std::nullopt otherwise; every other argument is
/// ignored. Opens no window and creates, reads or writes no file.
std::optional<int> AnswerCommandLine(int argc, char** argv, std::ostream& out);

}  // namespace mossbright
