#pragma once

#include <cstddef>
#include <string>

namespace mossbright {

/// The private scratch directory that holds the status pages, ending in
/// "/", so that a page's path is TempDir followed directly by its file name.
/// Empty until the first successful UpdateTempDir (the pages then go to the
/// current directory); a later failed attempt keeps the last good value.
extern std::string TempDir;

/// The longest scratch directory path accepted, in bytes of its CP932 form
/// with the trailing "/": the path and a NUL must fit in 255 bytes.
inline constexpr std::size_t TempDirMaxBytes = 254;

/// Works out the scratch directory afresh (PrivateDirectoryPath, made safe
/// with MakePrivateDirectory) and sets TempDir when it can be used and its
/// path is at most TempDirMaxBytes long in CP932; otherwise leaves TempDir
/// as it was. Reports nothing and never throws.
void UpdateTempDir() noexcept;

}  // namespace mossbright
