#include "platform/system/InstanceLock.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "platform/system/PrivateDirectory.h"
#include "platform/system/TemporaryFile.h"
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

/// The settings file as the claim was given it.
std::string& ClaimedSettingsFile() {
    static std::string file;
    return file;
}

std::function<void()>& RestoredHandler() {
    static std::function<void()> handler;
    return handler;
}

/// What the settings file's lock file records for a second start: this
/// process and where its channel listens (AnnounceChannel), empty until it
/// does.
std::string& LockNote() {
    static std::string note;
    return note;
}

/// The directory in a note LockNote made, when the process that made it
/// still runs. A start that meets the lock in the moment after its holder
/// took it, and before it wrote its own record, reads the record of the
/// copy that held it before.
std::string ChannelOfNote(const std::string& note) {
    const auto blank = note.find(' ');
    if (blank == std::string::npos) return {};
    long pid = 0;
    const auto [end, error] = std::from_chars(note.data(), note.data() + blank, pid);
    if (error != std::errc() || end != note.data() + blank || pid <= 0) return {};
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return {};
    return note.substr(blank + 1);
}

/// Whether the inotify events in `bytes` concern the file `name`, or may
/// (the queue overflowed).
bool Concerns(const char* bytes, std::size_t size, const std::string& name) {
    bool concerns = false;
    for (std::size_t at = 0; at + sizeof(inotify_event) <= size;) {
        inotify_event event;
        std::memcpy(&event, bytes + at, sizeof event);
        const char* eventName = bytes + at + sizeof event;
        if ((event.mask & IN_Q_OVERFLOW) || (event.len > 0 && name == eventName)) concerns = true;
        at += sizeof event + event.len;
    }
    return concerns;
}

/// Keeps the claim (KeepInstanceClaim) whenever the settings file's lock
/// file is deleted, renamed or replaced, from the default main context; a
/// directory watch, since the lock file's own inode stays while it is held.
void WatchLockFile() {
    static Descriptor watch;
    if (watch.valid()) return;
    const std::string& path = SettingsLock().path();
    Descriptor fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!fd.valid() || inotify_add_watch(fd.get(), DirectoryOf(path).c_str(),
                                         IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR) < 0)
        return;
    watch = std::move(fd);
    g_unix_fd_add(
        watch.get(), G_IO_IN,
        [](gint fd, GIOCondition, gpointer) -> gboolean {
            const std::string& path = SettingsLock().path();
            const std::string name = path.substr(path.rfind('/') + 1);
            alignas(inotify_event) char buffer[4096];
            bool concerned = false;
            for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
                concerned = Concerns(buffer, static_cast<std::size_t>(got), name) || concerned;
            if (concerned) (void)KeepInstanceClaim();
            return G_SOURCE_CONTINUE;
        },
        nullptr);
}

/// The previous-instance test itself, as ClaimInstance describes it.
ClaimOutcome Claim(const std::string& settingsFile) {
    // The settings file first: it decides between copies that see different
    // private directories (another login, su, ssh) or reach one file by
    // different paths, and only those who may write the file's directory
    // can hold it, so nobody else can keep this start out.
    SettingsLock() = WriterLock(settingsFile);
    const WriterLockOutcome& settings = SettingsLock().outcome();
    switch (settings.kind()) {
        case WriterLockState::Held:
            break;
        case WriterLockState::Busy:
            if (SettingsLock().holder() == getuid())
                return ClaimOutcome::Failure(InstanceClaim::AnotherRunning, 0, settingsFile,
                                             ChannelOfNote(settings.detail()));
            return ClaimOutcome::Failure(InstanceClaim::InUseByAnotherUser,
                                         static_cast<int>(SettingsLock().holder()), settingsFile);
        case WriterLockState::ReadOnly:
            // A copy that cannot save runs as it always did, one per user.
            break;
        case WriterLockState::Refused:
            return ClaimOutcome::Failure(InstanceClaim::Unguarded, 0, settingsFile,
                                         settings.Text());
    }
    // Without a private directory (refused, or impossible to make) the
    // settings file's lock alone guards the run, and the pages go to the
    // program directory; a copy that cannot save has no such lock, and
    // then nothing guards it.
    PrivateDirectory& directory = RunPrivateDirectory();
    if (!directory.valid()) {
        if (SettingsLock().held()) return ClaimOutcome::Success();
        return ClaimOutcome::Failure(InstanceClaim::UnguardedWithoutDirectory, 0, settingsFile,
                                     settings.Text());
    }
    PrivateLock() = InstanceLock(LockFile(directory.fd(), InstanceLockName));
    if (PrivateLock().busy())
        return ClaimOutcome::Failure(InstanceClaim::AnotherRunning, 0, settingsFile,
                                     directory.path());
    if (!PrivateLock().held())
        return ClaimOutcome::Failure(InstanceClaim::PrivateLockRefused, 0, directory.path());
    return ClaimOutcome::Success();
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

ClaimOutcome ClaimInstance(const std::string& settingsFile) {
    if (Claimed()) return ClaimOutcome::Success();
    const ClaimOutcome claim = Claim(settingsFile);
    Claimed() = claim.ok();
    if (Claimed()) {
        ClaimedSettingsFile() = settingsFile;
        if (SettingsLock().held()) WatchLockFile();
    }
    return claim;
}

void AnnounceChannel(const std::string& directory) {
    LockNote() = std::to_string(getpid()) + " " + directory;
    SettingsLock().Record(LockNote());
}

ClaimOutcome KeepInstanceClaim() {
    if (!Claimed() || !SettingsLock().held() || SettingsLock().InPlace())
        return ClaimOutcome::Success();
    WriterLock again(ClaimedSettingsFile());
    if (again.held()) {
        again.Record(LockNote());
        SettingsLock() = std::move(again);
        return ClaimOutcome::Success();
    }
    if (again.outcome().kind() == WriterLockState::Busy)
        return ClaimOutcome::Failure(InstanceClaim::TakenOver, static_cast<int>(again.holder()),
                                     ClaimedSettingsFile());
    // No lock file can be made there now: neither can another copy's, so
    // none started, and the save finds out for itself whether it can write.
    return ClaimOutcome::Success();
}

std::string Describe(const ClaimOutcome& outcome) {
    const std::string& subject = outcome.subject();
    switch (outcome.kind()) {
        case InstanceClaim::Claimed:
            return {};
        case InstanceClaim::AnotherRunning:
            return "Mossbright already runs on " + subject +
                   ", in a session of this user that this start cannot reach";
        case InstanceClaim::InUseByAnotherUser:
            return subject + ": in use by the copy of Mossbright of user " +
                   std::to_string(outcome.code());
        case InstanceClaim::Unguarded:
            return "cannot lock the settings file " + subject + " (" + outcome.detail() + ")";
        case InstanceClaim::UnguardedWithoutDirectory:
            return "cannot lock the settings file " + subject + " (" + outcome.detail() +
                   ") nor make " + PrivateDirectoryPath();
        case InstanceClaim::PrivateLockRefused:
            return "cannot lock " + subject + InstanceLockName;
        case InstanceClaim::TakenOver:
            return "another copy of Mossbright (of user " + std::to_string(outcome.code()) +
                   ") took " + subject +
                   " after its lock file was deleted: saving here would overwrite its roster";
    }
    return {};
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
