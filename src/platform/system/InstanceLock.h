#pragma once

#include <functional>
#include <string>

#include "platform/system/FileIo.h"
#include "platform/system/Outcome.h"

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
    Claimed,  ///< this process holds the locks: it is the running instance
    /// Another copy of this user holds one of the locks: it is running.
    /// subject: the settings file; detail: the directory where the running
    /// copy's channel listens (AnnounceChannel), when known.
    AnotherRunning,
    /// Another user's copy holds the settings file's lock. code: that
    /// user's id; subject: the settings file.
    InUseByAnotherUser,
    /// The settings file's lock could not be taken at all: running could
    /// make a second copy. subject: the settings file; detail: why not.
    Unguarded,
    /// This user may not change the settings file's directory, and no
    /// private directory could be made to guard the run instead. subject:
    /// the settings file; detail: why its lock was not taken.
    UnguardedWithoutDirectory,
    /// The private directory's lock could not be taken. subject: the
    /// private directory.
    PrivateLockRefused,
    /// The settings file's lock file was deleted or replaced while this copy
    /// ran, and another copy took the lock in the new one: a save would
    /// overwrite that copy's roster. code: its user's id; subject: the
    /// settings file.
    TakenOver,
};

using ClaimOutcome = Outcome<InstanceClaim>;

/// What the user is told: why the start does not go on, why a save is not
/// made (TakenOver), or, for AnotherRunning, that the running copy cannot
/// be reached from here.
std::string Describe(const ClaimOutcome& outcome);

/// The previous-instance test, run at start: takes the writers' lock of
/// `settingsFile` (WriterLock: one copy per settings file, whatever the path
/// or the login that leads to it), then an exclusive lock on
/// "mossbright.lock" in the run's private directory (RunPrivateDirectory: one
/// copy per user's pages), and keeps them until the process ends. Only
/// Claimed lets
/// the program run. It never runs without the settings file's lock, unless
/// this user may not change the settings file's directory (a shared install
/// it may only read): such a copy can save nothing, so it can lose nobody's
/// edits, and it runs guarded by the private directory's lock alone, one
/// copy per user. When no private directory can be made the settings file's
/// lock alone guards the run. Once Claimed, later calls return Claimed.
///
/// A claimed run watches the settings file's lock file in the main loop:
/// when it is deleted or replaced, KeepInstanceClaim takes the lock again at
/// once, so that a later start still meets it.
ClaimOutcome ClaimInstance(const std::string& settingsFile);

/// Records in the settings file's lock file, once the running instance's
/// channel listens, the directory where it does (AnotherRunning's detail
/// for a later start), so that a start from another session of the user
/// reaches it. Until then a later start finds no directory there.
void AnnounceChannel(const std::string& directory);

/// Makes sure the running instance still holds the settings file's lock
/// before it writes the settings file: when the lock file is no longer the
/// one it locks (a user deleted or replaced it), takes the lock again in the
/// file now there, or makes a new one. Returns TakenOver when another copy
/// holds that lock by now, otherwise success (also when nothing was
/// claimed, or the claim has no lock on the settings file to keep).
ClaimOutcome KeepInstanceClaim();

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
