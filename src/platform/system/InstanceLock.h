#pragma once

#include <functional>
#include <string>

#include "platform/system/FileIo.h"

namespace mossbright {

/// The lock file's name in the user's private directory.
inline constexpr const char* InstanceLockName = "mossbright.lock";

/// An advisory lock (flock, exclusive, non-blocking) held while the object
/// lives. The kernel drops it when the process ends in any way, so a crash
/// leaves no stale lock behind.
class InstanceLock {
  public:
    /// No lock.
    InstanceLock() = default;
    /// Tries to lock the regular file `path`, creating it when missing.
    explicit InstanceLock(const std::string& path);
    /// Tries to lock the open file or directory `fd`.
    explicit InstanceLock(Descriptor fd);

    /// True when this object holds the lock.
    bool held() const { return fd_.valid(); }
    /// True when the lock is held by another open file, in this process or
    /// another; false when held() or when the file could not be opened.
    bool busy() const { return busy_; }

  private:
    Descriptor fd_;
    bool busy_ = false;
};

/// What the previous-instance test decided.
enum class InstanceClaim {
    Claimed,             ///< this process holds the locks: it is the running instance
    AnotherRunning,      ///< another copy of this user holds one of the locks: it is running
    InUseByAnotherUser,  ///< another user's copy holds the settings file's lock
    Unguarded,           ///< a lock could not be taken at all: running could make a second copy
};

/// The previous-instance test, run at start: takes the writers' lock of
/// `settingsFile` (WriterLock: one copy per settings file, whatever the path
/// or the login that leads to it), then an exclusive lock on
/// "mossbright.lock" in the run's private directory (RunPrivateDirectory: one
/// copy per user's pages), and keeps them until the process ends. Only
/// Claimed lets the program run. It never runs without the settings file's
/// lock, unless this user may not change the settings file's directory (a
/// shared install it may only read): such a copy can save nothing, so it
/// can lose nobody's edits, and it runs guarded by the private directory's
/// lock alone, one copy per user. When no private directory can be made the
/// settings file's lock alone guards the run. Once Claimed, later calls
/// return Claimed.
InstanceClaim ClaimInstance(const std::string& settingsFile);

/// Why the last ClaimInstance did not claim, as one line of text for the
/// user; empty after Claimed and AnotherRunning.
const std::string& ClaimProblem();

/// After temporary-file cleaners deleted the private directory under the
/// running program: makes it again (PrivateDirectory::Restore) and takes its
/// lock there again. Returns whether the directory is in place and this
/// process holds its lock.
bool RestorePrivateDirectory();

/// Makes RestorePrivateDirectory call `restored` each time it has made the
/// directory again and holds its lock there, for whatever else the running
/// instance keeps in it (the instance channel's socket). A later call
/// replaces it.
void OnPrivateDirectoryRestored(std::function<void()> restored);

}  // namespace mossbright
