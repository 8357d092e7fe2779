#include "platform/PrivateDirectory.h"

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
    // Checking and repairing through one descriptor opened without
    // following links leaves no gap in which the path could be swapped.
    int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info;
    bool safe = fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() &&
                ((info.st_mode & 077) == 0 || fchmod(fd, 0700) == 0);
    close(fd);
    return safe;
}

}  // namespace mossbright
