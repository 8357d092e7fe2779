#include "platform/system/WriterLock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "platform/system/LinkChain.h"
#include "platform/system/TemporaryFile.h"

namespace mossbright {
namespace {

/// The whole file, as an OFD lock takes it.
struct flock WholeFile(short type) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    return range;
}

/// The user id the holder recorded in `fd`, or `owner` when none is there.
uid_t RecordedHolder(int fd, uid_t owner) {
    char text[24];
    const ssize_t got = pread(fd, text, sizeof text, 0);
    if (got <= 0) return owner;
    unsigned long id = 0;
    const auto [end, error] = std::from_chars(text, text + got, id);
    if (error != std::errc() || end == text || end == text + got || *end != '\n') return owner;
    return static_cast<uid_t>(id);
}

}  // namespace

std::string WriterLockName(const std::string& name) {
    return name + ".lock";
}

WriterLock::WriterLock(const std::string& file) {
    std::string target;
    if (const FileOutcome followed = FollowLinks(file, target); !followed.ok()) {
        Refuse(file, SystemFailure(followed.code()));
        return;
    }
    struct stat info;
    if (lstat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        Refuse(target, FileOutcome::Failure(FileFailure::NotRegularFile));
        return;
    }
    const std::string directory = DirectoryOf(target);
    const std::string name = target.substr(target.rfind('/') + 1);
    path_ = directory + "/" + WriterLockName(name);
    const Descriptor parent(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.valid()) {
        Refuse(directory, SystemFailure(errno));
        return;
    }
    // Mode 0600: whoever may read the lock file could hold a read lock on
    // it, which would keep the writers out as well as any write lock.
    OpenedFile lock = OpenRegularFile(parent.get(), WriterLockName(name), O_RDWR | O_CREAT, 0600);
    if (!lock.ok()) {
        Refuse(path_, lock.outcome);
        if (faccessat(parent.get(), ".", W_OK, AT_EACCESS) != 0 &&
            (errno == EACCES || errno == EROFS || errno == EPERM)) {
            state_ = State::ReadOnly;
        }
        return;
    }
    struct flock range = WholeFile(F_WRLCK);
    if (fcntl(lock.fd.get(), F_OFD_SETLK, &range) != 0) {
        if (errno != EAGAIN && errno != EACCES) {
            Refuse(path_, SystemFailure(errno));
            return;
        }
        state_ = State::Busy;
        holder_ = RecordedHolder(lock.fd.get(), lock.info.st_uid);
        return;
    }
    Take(std::move(lock.fd));
}

void WriterLock::Take(Descriptor fd) {
    // The record is a courtesy to the next start; without it that start
    // takes the lock file's owner for the holder.
    const std::string record = std::to_string(getuid()) + "\n";
    if (ftruncate(fd.get(), 0) == 0) (void)!pwrite(fd.get(), record.data(), record.size(), 0);
    fd_ = std::move(fd);
    state_ = State::Held;
}

void WriterLock::Refuse(const std::string& path, const FileOutcome& why) {
    state_ = State::Refused;
    problem_ = path + ": " + why.Text();
}

}  // namespace mossbright
