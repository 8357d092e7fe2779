#pragma once

#include <string>

#include "platform/system/FileFailure.h"

namespace mossbright {

/// The most symbolic links the kernel follows in one path lookup; a chain
/// one longer fails there with ELOOP.
inline constexpr int MaxLinksFollowed = 40;

/// Follows the symbolic links of `path`'s last component, as the kernel
/// does when it opens the file, and puts in `target` the path where the
/// chain ends: `path` itself when it is no link, else the file the last link
/// names, which may be missing (a place where the file would be created).
/// Relative links are taken from their own link's directory. A failure is a
/// system one on `path` (ELOOP after MaxLinksFollowed links), its detail the
/// link where the chain broke when that is not `path` itself.
FileOutcome FollowLinks(const std::string& path, std::string& target);

}  // namespace mossbright
