#include "platform/system/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/system/PrivateDirectory.h"

namespace mossbright {

InstanceLock::InstanceLock(const std::string& path) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        busy_ = errno == EWOULDBLOCK;
        close(fd);
        return;
    }
    fd_ = fd;
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) close(fd_);
}

bool PreviousInstanceRunning() {
    // Held until the process ends; never released by hand.
    static std::unique_ptr<InstanceLock> lock;
    if (lock && lock->held()) return false;
    const std::string directory = PrivateDirectoryPath();
    if (!MakePrivateDirectory(directory)) return false;
    lock = std::make_unique<InstanceLock>(directory + InstanceLockName);
    // Only a lock held elsewhere means another instance; a file that cannot
    // be opened at all says nothing about one.
    return lock->busy();
}

}  // namespace mossbright
