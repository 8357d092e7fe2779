#include "platform/system/PrivateDirectory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace mossbright {
namespace {

std::string AbsoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') return {};
    return value;
}

std::string WithSlash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

constexpr mode_t PermissionBits = 07777;

/// Whether the directory open on `fd` is a real directory of ours with mode
/// 0700, repairing the mode of our own directory when it is anything else.
bool MakeSafe(int fd) {
    struct stat info;
    if (fstat(fd, &info) != 0) return false;
    if (!S_ISDIR(info.st_mode) || info.st_uid != getuid()) return false;
    if ((info.st_mode & PermissionBits) == 0700) return true;
    // fchmod refuses a path-only descriptor; going through its /proc entry
    // changes the very directory that was checked, wherever its name now
    // points, and needs no read access to it (its mode may be 0000).
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (chmod(self.c_str(), 0700) != 0 || fstat(fd, &info) != 0) return false;
    return (info.st_mode & PermissionBits) == 0700;
}

}  // namespace

std::string PrivateDirectoryPath() {
    std::string runtime = AbsoluteEnv("XDG_RUNTIME_DIR");
    if (!runtime.empty()) return WithSlash(runtime) + "mossbright/";
    std::string temp = AbsoluteEnv("TMPDIR");
    if (temp.empty()) temp = "/tmp";
    return WithSlash(temp) + "mossbright-" + std::to_string(getuid()) + "/";
}

bool MakePrivateDirectory(const std::string& path) {
    std::string directory = path;
    while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
    if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) return false;
    // A shared parent such as /tmp lets anyone plant a link or a directory
    // of their own under our name: only a real directory of ours will do.
    // Checking and repairing through one descriptor that names the entry
    // itself (a link is opened as the link, not followed) leaves no gap in
    // which the path could be swapped.
    int fd = open(directory.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    bool safe = MakeSafe(fd);
    close(fd);
    return safe;
}

}  // namespace mossbright
