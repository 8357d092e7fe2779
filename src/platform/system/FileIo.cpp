/*
 * Wraps descriptor calls so that failures come back as FileOutcome values and descriptors close
 * themselves. OpenRegularFile yields an OpenedFile whose descriptor can then be passed to ReadAll
 * or WriteAll, which borrow it and leave closing to the owner.
 */
#include "platform/system/FileIo.h"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <cerrno>

namespace mossbright {

Descriptor::~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

int Descriptor::Close() {
    if (fd_ < 0) return 0;
    // Released before the result is known, so the destructor cannot close the same number again
    // even when close fails.
    int rc = ::close(release());
    return rc == 0 ? 0 : errno;
}

FileOutcome WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return SystemFailure(errno);
        }
        if (written == 0) return SystemFailure(ENOSPC);
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return {};
}

FileOutcome ReadAll(int fd, std::string& bytes, std::size_t limit) {
    bytes.clear();
    char piece[16 * 1024];
    for (;;) {
        ssize_t got = read(fd, piece, sizeof piece);
        if (got < 0) {
            if (errno == EINTR) continue;
            return SystemFailure(errno);
        }
        if (got == 0) return {};
        // The bytes held never exceed the limit, so the subtraction cannot wrap. With a limit of
        // 100 and 60 held, 40 more fit and 41 fail; the 60 already read stay in `bytes`.
        if (static_cast<std::size_t>(got) > limit - bytes.size()) {
            return FileOutcome::Failure(FileFailure::TooLarge);
        }
        bytes.append(piece, static_cast<std::size_t>(got));
    }
}

OpenedFile OpenRegularFile(int directory, const std::string& name, int flags, mode_t mode,
                           Links links) {
    OpenedFile file;
    flags |= O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    if (links == Links::Refuse) flags |= O_NOFOLLOW;
    Descriptor fd(openat(directory, name.c_str(), flags, mode));
    if (!fd.valid()) {
        file.outcome = SystemFailure(errno, name);
        return file;
    }
    // Asks the open descriptor, not the name, so the answer is about the file opened even if the
    // name has since been given to another.
    if (fstat(fd.get(), &file.info) != 0) {
        file.outcome = SystemFailure(errno, name);
        return file;
    }
    if (!S_ISREG(file.info.st_mode)) {
        file.outcome = FileOutcome::Failure(FileFailure::NotRegularFile, 0, name);
        return file;
    }
    // Handed over only after both checks; on the earlier returns the local Descriptor closes the
    // file.
    file.fd = std::move(fd);
    return file;
}

std::string ErrorText(int error) {
    return g_strerror(error);
}

std::string PathText(const std::string& path) {
    gchar* shown = g_filename_display_name(path.c_str());
    std::string text(shown);
    g_free(shown);
    return text;
}

}  // namespace mossbright
