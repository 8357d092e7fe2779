#include "pages/TempDir.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/system/FileIo.h"
#include "platform/system/PrivateDirectory.h"
#include "roster/Cp932.h"

namespace mossbright {
namespace {

bool decided = false;
/// The current directory, when it holds the pages, and why it cannot be
/// opened.
Descriptor currentDirectory;
std::string currentProblem;

}  // namespace

std::string TempDir;

void UpdateTempDir() noexcept {
    if (decided) return;
    try {
        PrivateDirectory& directory = RunPrivateDirectory();
        if (directory.valid() && Utf8ToCp932(directory.path()).size() <= TempDirMaxBytes) {
            TempDir = directory.path();
            decided = true;
            return;
        }
    } catch (...) {
        // Out of memory or no CP932 converter: the private directory cannot
        // be measured, and the current directory takes its place.
    }
    currentDirectory = Descriptor(open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!currentDirectory.valid()) currentProblem = "the current directory: " + ErrorText(errno);
    TempDir.clear();
    decided = true;
}

int TempDirFd() {
    if (!decided) return -1;
    if (TempDir.empty()) return currentDirectory.get();
    return RunPrivateDirectory().fd();
}

std::string TempDirProblem() {
    if (!decided) return "no scratch directory decided yet";
    if (TempDir.empty()) return currentProblem;
    const PrivateDirectory& directory = RunPrivateDirectory();
    return directory.valid() ? "" : directory.problem();
}

void ForgetTempDir() {
    decided = false;
    currentDirectory = Descriptor();
    currentProblem.clear();
    TempDir.clear();
    ForgetRunPrivateDirectory();
}

}  // namespace mossbright
