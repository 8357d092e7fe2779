#pragma once

#include <string>

namespace mossbright {

/// The lock file's name in the user's private directory.
inline constexpr const char* InstanceLockName = "mossbright.lock";

/// An advisory lock (flock, non-blocking) on a file, held while the object
/// lives. The kernel drops it when the process ends in any way, so a crash
/// leaves no stale lock behind.
class InstanceLock {
  public:
    /// Tries to lock `path`, creating the file when missing. held() tells
    /// whether it succeeded.
    explicit InstanceLock(const std::string& path);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    /// True when this object holds the lock.
    bool held() const { return fd_ >= 0; }
    /// True when the lock is held by another open file, in this process or
    /// another; false when held() or when the file could not be opened.
    bool busy() const { return busy_; }

  private:
    int fd_ = -1;
    bool busy_ = false;
};

/// The previous-instance test: takes the program-wide lock on
/// "mossbright.lock" in the user's private directory and keeps it for the
/// rest of the process's life. Returns true when another running instance
/// holds it. When the private directory cannot be made safe no lock can be
/// taken there; the program then runs unguarded rather than not at all.
bool PreviousInstanceRunning();

}  // namespace mossbright
