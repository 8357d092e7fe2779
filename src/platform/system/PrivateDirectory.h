#pragma once

#include <string>

namespace mossbright {

/// The path of the user's private directory for this program, with a
/// trailing "/": "$XDG_RUNTIME_DIR/mossbright/" when XDG_RUNTIME_DIR is an
/// absolute path, otherwise "$TMPDIR/mossbright-UID/" (TMPDIR defaulting to
/// /tmp when unset or not absolute). Nothing is created.
std::string PrivateDirectoryPath();

/// Makes `path` (trailing "/" allowed) safe to hold the user's files: creates
/// it with mode 0700 when missing, then accepts it only when it is a real
/// directory (not a link) owned by the user with mode 0700. Any other mode on
/// the user's own directory is repaired to 0700 first. Returns false when the
/// directory cannot be made safe (a link, another owner, not a directory,
/// mkdir or the repair failed); a refused path is left untouched.
bool MakePrivateDirectory(const std::string& path);

}  // namespace mossbright
