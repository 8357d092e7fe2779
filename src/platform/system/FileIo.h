#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "platform/system/FileFailure.h"

namespace mossbright {

/// An open file descriptor, closed when the object goes. Moves, never copies.
class Descriptor {
  public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor();
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    /// The descriptor, -1 when none is held.
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    /// Gives up the descriptor without closing it.
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    /// Closes now and returns close's errno (0 on success, and when none is
    /// held). A failed close can mean lost data, so writers report it.
    int Close();

  private:
    int fd_ = -1;
};

/// Writes all of `bytes` to `fd`: short writes are continued and EINTR is
/// retried. A failure is the system's, with the errno of the write that
/// failed; a write that takes nothing counts as a full device (ENOSPC), so
/// that it cannot loop forever.
FileOutcome WriteAll(int fd, std::string_view bytes);

/// Reads from `fd` to its end into `bytes` (replacing what it held); short
/// reads are continued and EINTR is retried. A failure is the system's, with
/// the errno of the read that failed, or FileFailure::TooLarge as soon as
/// more than `limit` bytes arrive.
FileOutcome ReadAll(int fd, std::string& bytes, std::size_t limit);

/// Whether OpenRegularFile follows a symbolic link in the last component.
enum class Links { Refuse, Follow };

/// A file opened by OpenRegularFile, with what fstat said of it; on failure
/// no descriptor and why (FileFailure::NotRegularFile when the name is there
/// but is no regular file).
struct OpenedFile {
    Descriptor fd;
    struct stat info {};
    FileOutcome outcome;

    bool ok() const { return outcome.ok(); }
};

/// Opens `name` relative to the directory descriptor `directory` (AT_FDCWD
/// for the current directory) with `flags` and, when it creates the file,
/// `mode`. The open never blocks (O_NONBLOCK, so a planted FIFO cannot hang
/// it), never becomes a controlling terminal and is closed on exec; with
/// Links::Refuse a link in the last component fails (ELOOP). Only a regular
/// file is kept: anything else is closed again and reported.
OpenedFile OpenRegularFile(int directory, const std::string& name, int flags, mode_t mode = 0,
                           Links links = Links::Refuse);

/// The text of an errno value in UTF-8, whatever the locale's encoding.
std::string ErrorText(int error);

/// A file name as the user is shown it, in UTF-8 whatever its bytes (GLib's
/// display form: a byte that is not UTF-8 becomes U+FFFD).
std::string PathText(const std::string& path);

}  // namespace mossbright
