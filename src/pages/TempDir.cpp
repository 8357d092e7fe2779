/*
 * Settles once where the pages go and answers from that choice until ForgetTempDir. Once `decided`
 * is set, an empty TempDir means the current directory, so UpdateTempDir must run before the other
 * queries.
 */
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
FileOutcome currentOutcome;

}  // namespace

std::string TempDir;

void UpdateTempDir() noexcept {
    if (decided) return;
    PrivateDirectory& directory = RunPrivateDirectory();
    // A 254-byte path passes; at 255 the current directory is used.
    if (directory.valid() && Utf8ToCp932(directory.path()).size() <= TempDirMaxBytes) {
        TempDir = directory.path();
        decided = true;
        return;
    }
    // O_PATH suffices for the *at calls, and the held descriptor keeps naming this directory even
    // after a chdir.
    currentDirectory = Descriptor(open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!currentDirectory.valid()) {
        currentOutcome = FileOutcome::Failure(FileFailure::CurrentDirectory, errno);
    }
    TempDir.clear();
    decided = true;
}

int TempDirFd() {
    if (!decided) return -1;
    if (TempDir.empty()) return currentDirectory.get();
    // Asked for on each call, not cached, so the answer follows the private directory's present
    // state.
    return RunPrivateDirectory().fd();
}

FileOutcome TempDirProblem() {
    if (!decided) return FileOutcome::Failure(FileFailure::NoScratchDirectory);
    if (TempDir.empty()) return currentOutcome;
    const PrivateDirectory& directory = RunPrivateDirectory();
    return directory.valid() ? FileOutcome() : directory.outcome();
}

void ForgetTempDir() {
    decided = false;
    currentDirectory = Descriptor();
    currentOutcome = {};
    TempDir.clear();
    ForgetRunPrivateDirectory();
}

}  // namespace mossbright
