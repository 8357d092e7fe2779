#include "platform/system/ProgramDirectory.h"

#include <unistd.h>

#include <filesystem>
#include <optional>

namespace mossbright {
namespace {

std::optional<std::string>& Override() {
    static std::optional<std::string> directory;
    return directory;
}

}  // namespace

std::string ProgramDirectory() {
    if (Override()) return *Override();
    // The settings file lives beside the program, so this must not depend on
    // the current directory or on how the program was started.
    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return ".";
    return exe.parent_path().string();
}

void OverrideProgramDirectory(const std::string& directory) {
    Override() = directory;
}

bool SetCurrentDirectory(const std::string& directory) {
    return chdir(directory.c_str()) == 0;
}

}  // namespace mossbright
