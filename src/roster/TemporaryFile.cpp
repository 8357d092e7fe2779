#include "roster/TemporaryFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <random>
#include <string_view>

namespace mossbright {
namespace {

std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

/// The name shared by every temporary file of `base`; the fixed name alone
/// is what earlier versions used.
std::string TemporaryStem(const std::string& base) {
    return base + ".tmp";
}

bool IsTemporaryName(std::string_view name, const std::string& base) {
    const std::string stem = TemporaryStem(base);
    return name == stem ||
           (name.starts_with(stem) && name.size() > stem.size() && name[stem.size()] == '-');
}

std::string UniqueName(const std::string& base) {
    static std::random_device random;
    const uint64_t value = static_cast<uint64_t>(random()) << 32 | random();
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, "-%016" PRIx64, value);
    return TemporaryStem(base) + suffix;
}

}  // namespace

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

TemporaryFile::~TemporaryFile() {
    if (fd_ >= 0) close(fd_);
    if (!name_.empty()) unlinkat(directory_, name_.c_str(), 0);
    if (lock_ >= 0) close(lock_);
    if (directory_ >= 0) close(directory_);
}

int TemporaryFile::Create(const std::string& target) {
    directory_ = open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory_ < 0) return errno;
    fd_ = openat(directory_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // A file system without unnamed files: a new name made with O_EXCL,
        // which nothing can have planted. Between its creation and the flock
        // another save could take it for stale, a moment too short to matter.
        for (int tries = 0; tries < 16; ++tries) {
            const std::string name = UniqueName(BaseName(target));
            fd_ = openat(directory_, name.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd_ >= 0) {
                name_ = name;
                break;
            }
            if (errno != EEXIST) break;
        }
    }
    if (fd_ < 0) return errno;
    lock_ = dup(fd_);
    if (lock_ < 0 || flock(lock_, LOCK_EX) != 0) return errno;
    return 0;
}

int TemporaryFile::Name(const std::string& base) {
    if (!name_.empty()) return 0;
    // Linking the unnamed file through /proc needs no privilege; the
    // descriptor form of linkat does, so it only stands in without /proc.
    const std::string self = "/proc/self/fd/" + std::to_string(lock_);
    for (int tries = 0; tries < 16; ++tries) {
        std::string name = UniqueName(base);
        int rc = linkat(AT_FDCWD, self.c_str(), directory_, name.c_str(), AT_SYMLINK_FOLLOW);
        if (rc != 0 && errno == ENOENT) {
            rc = linkat(lock_, "", directory_, name.c_str(), AT_EMPTY_PATH);
        }
        if (rc == 0) {
            name_ = std::move(name);
            return 0;
        }
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

int TemporaryFile::ReplaceAtomically(const std::string& target) {
    // Closing reports a write the file system could not keep (NFS); the
    // lock stays on the second descriptor.
    const int rc = close(fd_);
    fd_ = -1;
    if (rc != 0) return errno;
    const std::string base = BaseName(target);
    if (int error = Name(base)) return error;
    if (renameat(directory_, name_.c_str(), directory_, base.c_str()) != 0) return errno;
    name_.clear();
    return 0;
}

void RemoveStaleTemporaries(const std::string& target) {
    const std::string base = BaseName(target);
    DIR* directory = opendir(DirectoryOf(target).c_str());
    if (directory == nullptr) return;
    const int at = dirfd(directory);
    while (const dirent* entry = readdir(directory)) {
        const char* name = entry->d_name;
        if (!IsTemporaryName(name, base)) continue;
        struct stat named;
        if (fstatat(at, name, &named, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISLNK(named.st_mode)) {
            unlinkat(at, name, 0);
            continue;
        }
        if (!S_ISREG(named.st_mode)) continue;
        // A running save holds its file's lock until the rename; a killed
        // one holds nothing.
        int fd = openat(at, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat opened;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &opened) == 0 &&
            fstatat(at, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && opened.st_dev == named.st_dev &&
            opened.st_ino == named.st_ino) {
            unlinkat(at, name, 0);
        }
        close(fd);
    }
    closedir(directory);
}

}  // namespace mossbright
