/*
 * Resolves a chain of symbolic links one readlink at a time, so the final path is known even when
 * nothing stands there yet.
 */
#include "platform/system/LinkChain.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/system/TemporaryFile.h"

namespace mossbright {

int FollowLinks(const std::string& path, std::string& target) {
    target = path;
    for (int links = 0;; ++links) {
        struct stat info;
        if (lstat(target.c_str(), &info) != 0) return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(info.st_mode)) return 0;
        // Tested only when one more link turns up: 40 links pass, the 41st fails.
        if (links == MaxLinksFollowed) return ELOOP;
        std::string next(PATH_MAX, '\0');
        const ssize_t length = readlink(target.c_str(), next.data(), next.size());
        if (length < 0) return errno;
        // readlink cuts a long result silently, so a full buffer counts as too long.
        if (static_cast<size_t>(length) >= next.size()) return ENAMETOOLONG;
        next.resize(static_cast<size_t>(length));
        target = next.starts_with('/') ? next : DirectoryOf(target) + "/" + next;
    }
}

}  // namespace mossbright
