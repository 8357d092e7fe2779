#pragma once

#include <sys/types.h>

#include <string>

#include "platform/system/FileIo.h"

namespace mossbright {

/// The name of the lock file of a file named `name`: the name and ".lock".
std::string WriterLockName(const std::string& name);

/// A lock that only those who may write a file's directory can take, held
/// while the object lives: an open-file-description write lock (F_OFD_SETLK)
/// on a lock file of mode 0600 beside the file at the end of `file`'s links.
/// A write lock needs the lock file open for writing, so a user who may only
/// read the directory can neither create the lock file nor hold any lock on
/// it that keeps the writers out. Every path and every login that leads to
/// the same file meets the same lock file. The holder records its user id in
/// the lock file, so that the next one can tell whose copy holds it. The
/// kernel drops the lock when the holder ends in any way.
class WriterLock {
  public:
    enum class State {
        Held,  ///< this object holds the lock
        Busy,  ///< another holds it; holder() tells who
        /// This user may not change the file's directory, so it can replace
        /// no file there (a save renames into it): it needs no lock, and its
        /// copy can lose nobody's edits. problem() says why.
        ReadOnly,
        Refused,  ///< the lock could not be taken at all; problem() says why
    };

    /// No lock.
    WriterLock() = default;
    /// Tries to take the lock of `file`, creating the lock file when missing.
    /// A chain of links that ends at anything but a regular file (or at
    /// nothing) is refused and nothing is made beside it.
    explicit WriterLock(const std::string& file);

    State state() const { return state_; }
    bool held() const { return state_ == State::Held; }
    /// The user whose copy holds the lock, when Busy: the id its holder
    /// recorded, or the lock file's owner when none could be read.
    uid_t holder() const { return holder_; }
    /// When Refused or ReadOnly: the path and the reason, as one line of
    /// text.
    const std::string& problem() const { return problem_; }
    /// The lock file's path, once it was decided.
    const std::string& path() const { return path_; }

  private:
    void Refuse(const std::string& path, const FileOutcome& why);
    void Take(Descriptor fd);

    Descriptor fd_;
    State state_ = State::Refused;
    uid_t holder_ = 0;
    std::string path_;
    std::string problem_;
};

}  // namespace mossbright
