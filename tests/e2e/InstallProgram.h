#pragma once

#include <string>

namespace mossbright::test {

/// Copies the built program (the mossbright target) into `directory` and
/// returns the copy's path, so that a test runs it beside its own settings
/// file.
std::string InstallProgram(const std::string& directory);

}  // namespace mossbright::test
