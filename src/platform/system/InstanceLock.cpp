#include "platform/system/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/system/PrivateDirectory.h"
#include "platform/system/WriterLock.h"

namespace mossbright {
namespace {

Descriptor LockFile(int directory, const std::string& name) {
    OpenedFile file = OpenRegularFile(directory, name, O_RDWR | O_CREAT, 0600);
    return std::move(file.fd);
}

// Held until the process ends; never released by hand.
WriterLock& SettingsLock() {
    static WriterLock lock;
    return lock;
}
InstanceLock& PrivateLock() {
    static InstanceLock lock;
    return lock;
}

bool& Claimed() {
    static bool claimed = false;
    return claimed;
}

std::string& Problem() {
    static std::string problem;
    return problem;
}

std::function<void()>& RestoredHandler() {
    static std::function<void()> handler;
    return handler;
}

/// The previous-instance test itself, as ClaimInstance describes it.
InstanceClaim Claim(const std::string& settingsFile) {
    // The settings file first: it decides between copies that see different
    // private directories (another login, su, ssh) or reach one file by
    // different paths, and only those who may write the file's directory
    // can hold it, so nobody else can keep this start out.
    SettingsLock() = WriterLock(settingsFile);
    switch (SettingsLock().state()) {
        case WriterLock::State::Held:
            break;
        case WriterLock::State::Busy:
            if (SettingsLock().holder() == getuid()) return InstanceClaim::AnotherRunning;
            Problem() = settingsFile + ": in use by the copy of Mossbright of user " +
                        std::to_string(SettingsLock().holder());
            return InstanceClaim::InUseByAnotherUser;
        case WriterLock::State::ReadOnly:
            // A copy that cannot save runs as it always did, one per user.
            break;
        case WriterLock::State::Refused:
            Problem() = "cannot lock the settings file " + settingsFile + " (" +
                        SettingsLock().problem() + ")";
            return InstanceClaim::Unguarded;
    }
    // Without a private directory (refused, or impossible to make) the
    // settings file's lock alone guards the run, and the pages go to the
    // program directory; a copy that cannot save has no such lock, and
    // then nothing guards it.
    PrivateDirectory& directory = RunPrivateDirectory();
    if (!directory.valid()) {
        if (SettingsLock().held()) return InstanceClaim::Claimed;
        Problem() = "cannot lock the settings file " + settingsFile + " (" +
                    SettingsLock().problem() + ") nor make " + directory.path();
        return InstanceClaim::Unguarded;
    }
    PrivateLock() = InstanceLock(LockFile(directory.fd(), InstanceLockName));
    if (PrivateLock().busy()) return InstanceClaim::AnotherRunning;
    if (!PrivateLock().held()) {
        Problem() = "cannot lock " + directory.path() + InstanceLockName;
        return InstanceClaim::Unguarded;
    }
    return InstanceClaim::Claimed;
}

}  // namespace

InstanceLock::InstanceLock(const std::string& path) : InstanceLock(LockFile(AT_FDCWD, path)) {}

InstanceLock::InstanceLock(Descriptor fd) {
    if (!fd.valid()) return;
    if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        busy_ = errno == EWOULDBLOCK;
        return;
    }
    fd_ = std::move(fd);
}

InstanceClaim ClaimInstance(const std::string& settingsFile) {
    Problem().clear();
    if (Claimed()) return InstanceClaim::Claimed;
    const InstanceClaim claim = Claim(settingsFile);
    Claimed() = claim == InstanceClaim::Claimed;
    return claim;
}

const std::string& ClaimProblem() {
    return Problem();
}

bool RestorePrivateDirectory() {
    PrivateDirectory& directory = RunPrivateDirectory();
    const bool wasInPlace = directory.InPlace();
    if (!directory.Restore()) return false;
    if (!wasInPlace || !PrivateLock().held())
        PrivateLock() = InstanceLock(LockFile(directory.fd(), InstanceLockName));
    if (!PrivateLock().held()) return false;
    if (!wasInPlace && RestoredHandler()) RestoredHandler()();
    return true;
}

void OnPrivateDirectoryRestored(std::function<void()> restored) {
    RestoredHandler() = std::move(restored);
}

}  // namespace mossbright
