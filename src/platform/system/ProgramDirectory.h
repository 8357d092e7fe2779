#pragma once

#include <string>

namespace mossbright {

/// The directory that holds the running executable (from /proc/self/exe),
/// without a trailing slash; independent of the current directory.
std::string ProgramDirectory();

/// Makes ProgramDirectory() return `directory` from now on; tests use it to
/// keep the settings file out of the build tree.
void OverrideProgramDirectory(const std::string& directory);

/// Makes `directory` the current directory. Returns false on failure.
bool SetCurrentDirectory(const std::string& directory);

}  // namespace mossbright
