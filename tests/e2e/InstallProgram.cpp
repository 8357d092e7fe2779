/*
 * Copies the built program under a fixed file name, replacing an earlier copy; a failed copy
 * throws filesystem_error.
 */
#include "e2e/InstallProgram.h"

#include <filesystem>

namespace mossbright::test {

std::string InstallProgram(const std::string& directory) {
    namespace fs = std::filesystem;
    const fs::path target = fs::path(directory) / "mossbright";
    fs::copy_file(MOSSBRIGHT_BINARY, target, fs::copy_options::overwrite_existing);
    return target.string();
}

}  // namespace mossbright::test
