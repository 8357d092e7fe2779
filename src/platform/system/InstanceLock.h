#pragma once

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
    Claimed,         ///< this process holds the locks: it is the running instance
    AnotherRunning,  ///< another process holds one of the locks: it is running
    Unguarded,       ///< a lock could not be taken at all: running could make a second instance
};

/// The previous-instance test, run at start: takes an exclusive lock on the
/// program directory (so one instance per settings file, whatever the
/// environment), then one on "mossbright.lock" in the run's private
/// directory (RunPrivateDirectory), and keeps them until the process ends.
/// Only Claimed lets the program run. It never runs without the
/// program-directory lock; when no private directory can be made that lock
/// alone guards the run. Once Claimed, later calls return Claimed.
InstanceClaim ClaimInstance();

/// After temporary-file cleaners deleted the private directory under the
/// running program: makes it again (PrivateDirectory::Restore) and takes its
/// lock there again. Returns whether the directory is in place and this
/// process holds its lock.
bool RestorePrivateDirectory();

}  // namespace mossbright
