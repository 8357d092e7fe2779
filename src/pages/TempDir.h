#pragma once

#include <string>

namespace mossbright {

/// The private scratch directory that holds the status pages, ending in
/// "/", so that a page's path is TempDir followed directly by its file name.
/// Empty until the first successful UpdateTempDir; a later failed attempt
/// keeps the last good value.
extern std::string TempDir;

/// Works out the scratch directory afresh (PrivateDirectoryPath, made safe
/// with MakePrivateDirectory) and sets TempDir when it can be used and its
/// path is at most 254 bytes in CP932; otherwise leaves TempDir as it was.
void UpdateTempDir();

}  // namespace mossbright
