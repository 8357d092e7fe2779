#include "platform/system/PrivateDirectory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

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

/// The XDG rule for XDG_RUNTIME_DIR: the user's own directory, with no
/// access at all for group or others.
bool RuntimeDirectoryAcceptable(const struct stat& info) {
    return S_ISDIR(info.st_mode) && info.st_uid == getuid() && (info.st_mode & 077) == 0;
}

/// A parent in which nobody else can take our directory's name from us: the
/// user's own and writable by nobody else, or sticky (like /tmp), where
/// others may add names but not remove or rename ours.
bool ParentAcceptable(const struct stat& info) {
    if (!S_ISDIR(info.st_mode)) return false;
    if ((info.st_mode & S_ISVTX) != 0) return true;
    return info.st_uid == getuid() && (info.st_mode & 022) == 0;
}

struct Place {
    std::string parent;
    std::string name;
};

Place DecidePlace() {
    std::string runtime = AbsoluteEnv("XDG_RUNTIME_DIR");
    struct stat info;
    if (!runtime.empty() && stat(runtime.c_str(), &info) == 0 && RuntimeDirectoryAcceptable(info)) {
        return {runtime, "mossbright"};
    }
    std::string temp = AbsoluteEnv("TMPDIR");
    if (temp.empty()) temp = "/tmp";
    return {temp, "mossbright-" + std::to_string(getuid())};
}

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

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::unique_ptr<PrivateDirectory>& RunDirectory() {
    static std::unique_ptr<PrivateDirectory> directory;
    return directory;
}

}  // namespace

std::string PrivateDirectoryPath() {
    Place place = DecidePlace();
    return WithSlash(place.parent) + place.name + "/";
}

PrivateDirectory::PrivateDirectory() {
    Place place = DecidePlace();
    name_ = place.name;
    path_ = WithSlash(place.parent) + place.name + "/";
    parent_ = Descriptor(open(place.parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!parent_.valid()) {
        outcome_ = SystemFailure(errno, place.parent);
        return;
    }
    MakeInParent();
}

void PrivateDirectory::MakeInParent() {
    struct stat parent;
    if (fstat(parent_.get(), &parent) != 0 || !ParentAcceptable(parent)) {
        outcome_ = FileOutcome::Failure(FileFailure::ParentOpenToOthers, 0, path_);
        return;
    }
    if (mkdirat(parent_.get(), name_.c_str(), 0700) != 0 && errno != EEXIST) {
        outcome_ = SystemFailure(errno, path_);
        return;
    }
    // A shared parent such as /tmp lets anyone plant a link or a directory
    // of their own under our name: only a real directory of ours will do.
    // Checking and repairing through one descriptor that names the entry
    // itself (a link is opened as the link, not followed) leaves no gap in
    // which the path could be swapped.
    Descriptor fd(openat(parent_.get(), name_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) {
        outcome_ = SystemFailure(errno, path_);
        return;
    }
    if (!MakeSafe(fd.get())) {
        outcome_ = FileOutcome::Failure(FileFailure::NotPrivateDirectory, 0, path_);
        return;
    }
    outcome_ = {};
    directory_ = std::move(fd);
}

bool PrivateDirectory::InPlace() const {
    struct stat held, named;
    return valid() && fstat(directory_.get(), &held) == 0 &&
           fstatat(parent_.get(), name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           SameFile(held, named);
}

bool PrivateDirectory::Restore() {
    if (!parent_.valid()) return false;
    if (!InPlace()) MakeInParent();
    return InPlace();
}

PrivateDirectory& RunPrivateDirectory() {
    if (!RunDirectory()) RunDirectory() = std::make_unique<PrivateDirectory>();
    return *RunDirectory();
}

void ForgetRunPrivateDirectory() {
    RunDirectory().reset();
}

}  // namespace mossbright
