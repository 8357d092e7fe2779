/*
 * Resolves a chain of links one step at a time with lstat and readlink, keeping the current name
 * in the caller's string, which therefore also holds the breaking point on failure.
 */
#include "platform/system/LinkChain.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/system/TemporaryFile.h"

namespace mossbright {

namespace {

FileOutcome BrokenAt(int error, const std::string& path, const std::string& target) {
    return FileOutcome::Failure(FileFailure::System, error, path, target == path ? "" : target);
}

}  // namespace

FileOutcome FollowLinks(const std::string& path, std::string& target) {
    target = path;
    for (int links = 0;; ++links) {
        struct stat info;
        if (lstat(target.c_str(), &info) != 0) {
            // ENOENT also covers a missing directory on the way, so success does not promise that
            // the file can be created.
            return errno == ENOENT ? FileOutcome() : BrokenAt(errno, path, target);
        }
        if (!S_ISLNK(info.st_mode)) return {};
        // Tested only once another link is found: 40 links ending in a file succeed, a 41st fails.
        if (links == MaxLinksFollowed) return BrokenAt(ELOOP, path, target);
        std::string next(PATH_MAX, '\0');
        const ssize_t length = readlink(target.c_str(), next.data(), next.size());
        if (length < 0) return BrokenAt(errno, path, target);
        // readlink cuts long names silently, so a full buffer may hold a truncated one.
        if (static_cast<size_t>(length) >= next.size()) return BrokenAt(ENAMETOOLONG, path, target);
        next.resize(static_cast<size_t>(length));
        // Any ".." stays in the name for the kernel to resolve, since directories may themselves
        // be links.
        target = next.starts_with('/') ? next : DirectoryOf(target) + "/" + next;
    }
}

}  // namespace mossbright
