#pragma once

#include <string>

namespace mossbright {

/// The outcome of writing a file: success, or the path that failed and the
/// system's reason, so that a window can tell the user what went wrong.
/// Every file operation reports in this shape.
struct [[nodiscard]] FileResult {
    std::string path;    ///< the file that could not be written (empty on success)
    std::string reason;  ///< the system's error text (empty on success)

    bool ok() const { return reason.empty(); }

    static FileResult Success() { return {}; }
    /// A failure on `path` with the text of the errno value `error`.
    static FileResult Failure(std::string path, int error);
    /// A failure on `path` whose cause is `target`, the file at the end of
    /// its links: the reason names it, since `path` alone would not tell.
    static FileResult Failure(std::string path, const std::string& target, int error);
};

}  // namespace mossbright
