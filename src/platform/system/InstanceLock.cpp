#include "platform/system/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "platform/system/PrivateDirectory.h"
#include "platform/system/ProgramDirectory.h"

namespace mossbright {
namespace {

Descriptor LockFile(int directory, const std::string& name) {
    OpenedFile file = OpenRegularFile(directory, name, O_RDWR | O_CREAT, 0600);
    return std::move(file.fd);
}

// Held until the process ends; never released by hand.
InstanceLock& ProgramLock() {
    static InstanceLock lock;
    return lock;
}
InstanceLock& PrivateLock() {
    static InstanceLock lock;
    return lock;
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

InstanceClaim ClaimInstance() {
    if (ProgramLock().held()) return InstanceClaim::Claimed;
    // The program directory first: it decides between instances that see
    // different private directories (another login, su, ssh) but share one
    // settings file.
    const std::string program = ProgramDirectory();
    ProgramLock() =
        InstanceLock(Descriptor(open(program.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
    if (ProgramLock().busy()) return InstanceClaim::AnotherRunning;
    if (!ProgramLock().held()) return InstanceClaim::Unguarded;
    // Without a private directory (refused, or impossible to make) the
    // program-directory lock alone guards the run, and the pages go to the
    // program directory.
    PrivateDirectory& directory = RunPrivateDirectory();
    if (!directory.valid()) return InstanceClaim::Claimed;
    PrivateLock() = InstanceLock(LockFile(directory.fd(), InstanceLockName));
    if (PrivateLock().busy()) return InstanceClaim::AnotherRunning;
    if (!PrivateLock().held()) return InstanceClaim::Unguarded;
    return InstanceClaim::Claimed;
}

bool RestorePrivateDirectory() {
    PrivateDirectory& directory = RunPrivateDirectory();
    const bool wasInPlace = directory.InPlace();
    if (!directory.Restore()) return false;
    if (!wasInPlace || !PrivateLock().held())
        PrivateLock() = InstanceLock(LockFile(directory.fd(), InstanceLockName));
    return PrivateLock().held();
}

}  // namespace mossbright
