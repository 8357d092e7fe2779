#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/system/FileIo.h"

namespace mossbright {

/// The channel's socket name, beside the instance lock in the user's
/// private directory.
inline constexpr const char* InstanceChannelName = "mossbright.socket";

/// The longest request read or sent, in bytes.
inline constexpr std::size_t PresentRequestMaxBytes = 1024;

/// What a second start asks of the running instance: bring the main window
/// to the front, with what the launcher gave the second start to prove that
/// the user asked for it.
struct PresentRequest {
    std::string startupId;        ///< X11 DESKTOP_STARTUP_ID, or empty
    std::string activationToken;  ///< Wayland XDG_ACTIVATION_TOKEN, or empty

    bool operator==(const PresentRequest&) const = default;
};

/// Whether `value` can travel in a request: 1 to 255 printable ASCII
/// characters other than the blank.
bool PresentRequestValueFits(std::string_view value);

/// The request as it travels: "present\n", then "startup-id=VALUE\n" and
/// "activation-token=VALUE\n" for the values that are set. Values that do
/// not fit are left out.
std::string EncodePresentRequest(const PresentRequest& request);

/// Reads an encoded request; std::nullopt unless `bytes` is one, at most
/// PresentRequestMaxBytes long, with fitting values and no unknown line.
std::optional<PresentRequest> DecodePresentRequest(std::string_view bytes);

/// The running instance's end of the channel: a Unix stream socket with mode
/// 0600 named InstanceChannelName in `directory`, listening while the object
/// lives. Only the holder of the instance lock makes one, so a socket file
/// already there is stale and is replaced.
class InstanceChannel {
  public:
    /// Listens in `directory` (trailing "/" allowed; empty: nowhere);
    /// listening() tells whether that worked.
    explicit InstanceChannel(const std::string& directory);
    ~InstanceChannel();
    InstanceChannel(const InstanceChannel&) = delete;
    InstanceChannel& operator=(const InstanceChannel&) = delete;

    bool listening() const { return fd_.valid(); }
    /// The listening socket, readable when a connection waits; -1 when not
    /// listening.
    int fd() const { return fd_.get(); }

    /// Makes the socket again when its name has gone from the directory (a
    /// temporary-file cleaner deleted the directory, which was then made
    /// again), so that a second start still reaches this instance. The new
    /// socket takes over fd(), which whoever waits on it keeps watching.
    /// Returns whether a second start can reach this instance now.
    bool Restore();

    /// Takes one waiting connection, if any, and reads its request: only
    /// from a process of the same user, at most PresentRequestMaxBytes, and
    /// for at most 100 ms, so that a silent or flooding peer costs the
    /// running instance no more. Never blocks when no connection waits.
    std::optional<PresentRequest> Receive();

  private:
    /// A new listening socket at path_, or none.
    Descriptor Listen();

    Descriptor fd_;
    std::string directory_;
    std::string path_;
    struct stat bound_ {};  // the socket file made by the last Listen
};

/// The second start's end: hands `request` to the instance listening in
/// `directory`, if one does and belongs to the same user. Never waits: a
/// missing, stale, full or foreign socket makes it return false at once.
bool SendPresentRequest(const std::string& directory, const PresentRequest& request);

}  // namespace mossbright
