#pragma once

#include <string>

namespace mossbright {

/// The path of the user's private directory for this program, with a
/// trailing "/": "$XDG_RUNTIME_DIR/mossbright/" when XDG_RUNTIME_DIR is an
/// absolute path, otherwise "$TMPDIR/mossbright-UID/" (TMPDIR defaulting to
/// /tmp when unset or not absolute). Nothing is created.
std::string PrivateDirectoryPath();

/// Makes `path` (trailing "/" allowed) safe to hold the user's files: creates
/// it with mode 0700 when missing, then accepts it only when lstat shows a
/// real directory owned by the user. A wrong mode on the user's own
/// directory is repaired to 0700. Returns false when the directory cannot be
/// made safe (a link, another owner, not a directory, mkdir failed).
bool MakePrivateDirectory(const std::string& path);

}  // namespace mossbright
