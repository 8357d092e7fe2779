#include "platform/system/TemporaryFile.h"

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

constexpr std::string_view TemporaryPrefix = ".mossbright-save-";

/// The first name of a file made where unnamed files cannot be: random, so
/// that two saves never meet, and never taken for a temporary file's name.
std::string CreationName() {
    static std::random_device random;
    const uint64_t value = static_cast<uint64_t>(random()) << 32 | random();
    char name[40];
    std::snprintf(name, sizeof name, ".mossbright-new-%016" PRIx64, value);
    return name;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

/// Whether `name`, with what lstat says of it, can only be a save's
/// temporary file: a regular file named for its own inode, and no other
/// name of it, which someone else would have made.
bool IsTemporaryFile(std::string_view name, const struct stat& info) {
    return S_ISREG(info.st_mode) && info.st_nlink == 1 && name == TemporaryName(info.st_ino);
}

}  // namespace

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string TemporaryName(ino_t inode) {
    return std::string(TemporaryPrefix) + std::to_string(inode);
}

TemporaryFile::~TemporaryFile() {
    if (!name_.empty() && NameIsStillOurs()) unlinkat(directory_.get(), name_.c_str(), 0);
}

bool TemporaryFile::NameIsStillOurs() const {
    struct stat named;
    return fstatat(directory_.get(), name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(named.st_mode) && named.st_dev == device_ && named.st_ino == inode_;
}

FileOutcome TemporaryFile::Create(const std::string& target) {
    directory_ = Descriptor(open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory_.valid()) return SystemFailure(errno);
    OpenedFile file = OpenRegularFile(directory_.get(), ".", O_TMPFILE | O_WRONLY, 0666);
    std::string created;
    const int refused = file.outcome.code();
    if (refused == EOPNOTSUPP || refused == EISDIR || refused == EINVAL) {
        // A file system without unnamed files: a new name made with O_EXCL,
        // which nothing can have planted. A save killed before it renames
        // the file to its marked name leaves it under this one, which no
        // save removes: nothing tells it from a file of someone else's.
        for (int tries = 0; tries < 16; ++tries) {
            const std::string name = CreationName();
            file = OpenRegularFile(directory_.get(), name, O_WRONLY | O_CREAT | O_EXCL, 0666);
            if (file.ok()) {
                created = name;
                break;
            }
            if (file.outcome.code() != EEXIST) break;
        }
    }
    if (!file.ok()) return FileOutcome::Failure(file.outcome.kind(), file.outcome.code());
    file_ = std::move(file.fd);
    device_ = file.info.st_dev;
    inode_ = file.info.st_ino;
    name_ = std::move(created);
    lock_ = Descriptor(dup(file_.get()));
    if (!lock_.valid() || flock(lock_.get(), LOCK_EX) != 0) return SystemFailure(errno);
    // Only now that it is locked may the file carry the name that tells a
    // later save it may be removed.
    if (int error = name_.empty() ? 0 : Rename()) return SystemFailure(error);
    return {};
}

int TemporaryFile::Rename() {
    const std::string name = TemporaryName(inode_);
    // A file of this number is this one, so whatever stands at its name was
    // put there by someone else, and stays.
    struct stat there;
    if (fstatat(directory_.get(), name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    if (errno != ENOENT) return errno;
    if (renameat(directory_.get(), name_.c_str(), directory_.get(), name.c_str()) != 0)
        return errno;
    name_ = name;
    return 0;
}

int TemporaryFile::Name() {
    if (!name_.empty()) return 0;
    const std::string name = TemporaryName(inode_);
    // Linking the unnamed file through /proc needs no privilege; the
    // descriptor form of linkat does, so it only stands in without /proc.
    // Neither replaces what stands at the name.
    const std::string self = "/proc/self/fd/" + std::to_string(lock_.get());
    int rc = linkat(AT_FDCWD, self.c_str(), directory_.get(), name.c_str(), AT_SYMLINK_FOLLOW);
    if (rc != 0 && errno == ENOENT) {
        rc = linkat(lock_.get(), "", directory_.get(), name.c_str(), AT_EMPTY_PATH);
    }
    if (rc != 0) return errno;
    name_ = name;
    return 0;
}

FileOutcome TemporaryFile::ReplaceAtomically(const std::string& target) {
    // Closing reports a write the file system could not keep (NFS); the
    // lock stays on the second descriptor.
    if (int error = file_.Close()) return SystemFailure(error);
    if (int error = Name()) return SystemFailure(error);
    if (renameat(directory_.get(), name_.c_str(), directory_.get(), BaseName(target).c_str()) != 0)
        return SystemFailure(errno);
    name_.clear();
    fsync(directory_.get());
    return {};
}

void RemoveStaleTemporaries(const std::string& target) {
    DIR* directory = opendir(DirectoryOf(target).c_str());
    if (directory == nullptr) return;
    const int at = dirfd(directory);
    while (const dirent* entry = readdir(directory)) {
        const char* name = entry->d_name;
        if (!std::string_view(name).starts_with(TemporaryPrefix)) continue;
        struct stat named;
        if (fstatat(at, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !IsTemporaryFile(name, named)) {
            continue;
        }
        // A running save holds its file's lock from its first name to the
        // rename; a killed one holds nothing. The name must still be that
        // file once the lock is taken.
        OpenedFile file = OpenRegularFile(at, name, O_RDONLY);
        if (file.ok() && SameFile(file.info, named) &&
            flock(file.fd.get(), LOCK_EX | LOCK_NB) == 0 &&
            fstatat(at, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && IsTemporaryFile(name, named) &&
            SameFile(file.info, named)) {
            unlinkat(at, name, 0);
        }
    }
    closedir(directory);
}

}  // namespace mossbright
