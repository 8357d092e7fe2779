#pragma once

#include <sys/types.h>

#include <string>

#include "platform/system/FileIo.h"
#include "platform/system/Outcome.h"

namespace mossbright {

/// The name of the lock file of a file named `name`: the name and ".lock".
std::string WriterLockName(const std::string& name);

/// How a try for a WriterLock ended.
enum class WriterLockState {
    Held,  ///< this object holds the lock
    /// Another holds it. code: the holder's user id; subject: the lock
    /// file; detail: the note its holder recorded (WriterLock::Record).
    Busy,
    /// This user may not change the file's directory, so it can replace no
    /// file there (a save renames into it): it needs no lock, and its copy
    /// can lose nobody's edits. code: the errno value; subject: the lock
    /// file; detail: the reason.
    ReadOnly,
    /// The lock could not be taken at all. code: the errno value, when one
    /// was the cause; subject: the path it failed on; detail: the reason.
    Refused,
};

using WriterLockOutcome = Outcome<WriterLockState>;

/// The path and the reason, as one line: "PATH: REASON"; Busy names the
/// holder's user.
std::string Describe(const WriterLockOutcome& outcome);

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
    /// No lock.
    WriterLock() = default;
    /// Tries to take the lock of `file`, creating the lock file when missing.
    /// A chain of links that ends at anything but a regular file (or at
    /// nothing) is refused and nothing is made beside it.
    explicit WriterLock(const std::string& file);

    /// How the try ended: Held (ok()) or why not.
    const WriterLockOutcome& outcome() const { return outcome_; }
    bool held() const { return outcome_.ok(); }
    /// The user whose copy holds the lock, when Busy: the id its holder
    /// recorded, or the lock file's owner when none could be read.
    uid_t holder() const { return static_cast<uid_t>(outcome_.code()); }
    /// The lock file's path, once it was decided.
    const std::string& path() const { return path_; }

    /// While held: records `note` (one line) after the user id, for the
    /// next one to find in outcome().detail(), such as where to reach the
    /// holder.
    void Record(const std::string& note);

    /// While held: whether the lock file's name still leads to the file
    /// this object locks. A user may delete the lock file or put another in
    /// its place; the lock then keeps out nobody who comes later.
    bool InPlace() const;

  private:
    void Refuse(const std::string& path, const FileOutcome& why);
    void Take(Descriptor fd);

    Descriptor fd_;
    WriterLockOutcome outcome_ = WriterLockOutcome::Failure(WriterLockState::Refused);
    std::string path_;
};

}  // namespace mossbright
