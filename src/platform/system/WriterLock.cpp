#include "platform/system/WriterLock.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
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

/// What the holder recorded in `fd`: its user id, or `owner` when none is
/// there, and the note after it.
void ReadRecord(int fd, uid_t owner, uid_t& holder, std::string& note) {
    holder = owner;
    char text[512];
    const ssize_t got = pread(fd, text, sizeof text, 0);
    if (got <= 0) return;
    unsigned long id = 0;
    const char* const end = text + got;
    const auto [idEnd, error] = std::from_chars(text, end, id);
    if (error != std::errc() || idEnd == text || idEnd == end || *idEnd != '\n') return;
    holder = static_cast<uid_t>(id);
    const char* const noteEnd = std::find(idEnd + 1, end, '\n');
    if (noteEnd != end) note.assign(idEnd + 1, noteEnd);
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
            outcome_ = WriterLockOutcome::Failure(WriterLockState::ReadOnly, lock.outcome.code(),
                                                  path_, lock.outcome.Text());
        }
        return;
    }
    struct flock range = WholeFile(F_WRLCK);
    if (fcntl(lock.fd.get(), F_OFD_SETLK, &range) != 0) {
        if (errno != EAGAIN && errno != EACCES) {
            Refuse(path_, SystemFailure(errno));
            return;
        }
        uid_t holder;
        std::string note;
        ReadRecord(lock.fd.get(), lock.info.st_uid, holder, note);
        outcome_ = WriterLockOutcome::Failure(WriterLockState::Busy, static_cast<int>(holder),
                                              path_, note);
        return;
    }
    Take(std::move(lock.fd));
}

void WriterLock::Take(Descriptor fd) {
    fd_ = std::move(fd);
    outcome_ = WriterLockOutcome::Success();
    Record("");
}

void WriterLock::Record(const std::string& note) {
    if (!held()) return;
    // The record is a courtesy to the next start; without it that start
    // takes the lock file's owner for the holder, and has no note.
    std::string record = std::to_string(getuid()) + "\n";
    if (!note.empty()) record += note + "\n";
    if (ftruncate(fd_.get(), 0) == 0) (void)!pwrite(fd_.get(), record.data(), record.size(), 0);
}

bool WriterLock::InPlace() const {
    struct stat locked, named;
    return fd_.valid() && fstat(fd_.get(), &locked) == 0 && lstat(path_.c_str(), &named) == 0 &&
           locked.st_dev == named.st_dev && locked.st_ino == named.st_ino;
}

void WriterLock::Refuse(const std::string& path, const FileOutcome& why) {
    outcome_ = WriterLockOutcome::Failure(WriterLockState::Refused, why.code(), path, why.Text());
}

std::string Describe(const WriterLockOutcome& outcome) {
    switch (outcome.kind()) {
        case WriterLockState::Busy:
            return outcome.subject() + ": held by user " + std::to_string(outcome.code());
        default:
            return outcome.subject() + ": " + outcome.detail();
    }
}

}  // namespace mossbright
