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
    if (!name_.empty()) unlinkat(directory_.get(), name_.c_str(), 0);
}

int TemporaryFile::Create(const std::string& target) {
    directory_ = Descriptor(open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory_.valid()) return errno;
    OpenedFile file = OpenRegularFile(directory_.get(), ".", O_TMPFILE | O_WRONLY, 0666);
    if (!file.ok() && (file.error == EOPNOTSUPP || file.error == EISDIR || file.error == EINVAL)) {
        // A file system without unnamed files: a new name made with O_EXCL,
        // which nothing can have planted. Between its creation and the flock
        // another save could take it for stale, a moment too short to matter.
        for (int tries = 0; tries < 16; ++tries) {
            const std::string name = UniqueName(BaseName(target));
            file = OpenRegularFile(directory_.get(), name, O_WRONLY | O_CREAT | O_EXCL, 0666);
            if (file.ok()) {
                name_ = name;
                break;
            }
            if (file.error != EEXIST) break;
        }
    }
    if (!file.ok()) return file.error;
    file_ = std::move(file.fd);
    lock_ = Descriptor(dup(file_.get()));
    if (!lock_.valid() || flock(lock_.get(), LOCK_EX) != 0) return errno;
    return 0;
}

int TemporaryFile::Name(const std::string& base) {
    if (!name_.empty()) return 0;
    // Linking the unnamed file through /proc needs no privilege; the
    // descriptor form of linkat does, so it only stands in without /proc.
    const std::string self = "/proc/self/fd/" + std::to_string(lock_.get());
    for (int tries = 0; tries < 16; ++tries) {
        std::string name = UniqueName(base);
        int rc = linkat(AT_FDCWD, self.c_str(), directory_.get(), name.c_str(), AT_SYMLINK_FOLLOW);
        if (rc != 0 && errno == ENOENT) {
            rc = linkat(lock_.get(), "", directory_.get(), name.c_str(), AT_EMPTY_PATH);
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
    if (int error = file_.Close()) return error;
    const std::string base = BaseName(target);
    if (int error = Name(base)) return error;
    if (renameat(directory_.get(), name_.c_str(), directory_.get(), base.c_str()) != 0)
        return errno;
    name_.clear();
    fsync(directory_.get());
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
        OpenedFile file = OpenRegularFile(at, name, O_RDONLY);
        if (file.ok() && flock(file.fd.get(), LOCK_EX | LOCK_NB) == 0 &&
            fstatat(at, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            file.info.st_dev == named.st_dev && file.info.st_ino == named.st_ino) {
            unlinkat(at, name, 0);
        }
    }
    closedir(directory);
}

}  // namespace mossbright
