#pragma once

#include <sys/stat.h>

#include <glib.h>

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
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

/// How many connections are read at once; more wait in the socket's
/// backlog, and once that is full a second start gives up at once.
inline constexpr int InstanceChannelConnections = 4;

/// How long a connection may take to deliver its request and close.
inline constexpr int InstanceChannelDeadlineMs = 1000;

/// The running instance's end of the channel: a Unix stream socket with mode
/// 0600 named InstanceChannelName in `directory`, listening while the object
/// lives. Only the holder of the instance lock makes one, so a socket file
/// already there is stale and is replaced.
///
/// Requests are read in GLib's default main context, piece by piece as they
/// arrive and at low priority, so that nothing a peer does (holding
/// connections open, sending without end, dripping bytes) holds up the
/// windows' events: at most InstanceChannelConnections at a time, each at
/// most PresentRequestMaxBytes and InstanceChannelDeadlineMs long, and only
/// from a process of the same user.
class InstanceChannel {
  public:
    using Handler = std::function<void(const PresentRequest&)>;

    /// Listens in `directory` (trailing "/" allowed; empty: nowhere);
    /// listening() tells whether that worked. Connections wait in the socket
    /// until Watch.
    explicit InstanceChannel(const std::string& directory);
    /// Close().
    ~InstanceChannel();
    InstanceChannel(const InstanceChannel&) = delete;
    InstanceChannel& operator=(const InstanceChannel&) = delete;

    bool listening() const { return fd_.valid(); }
    /// The listening socket; -1 when not listening.
    int fd() const { return fd_.get(); }

    /// Reads the connections from now on and hands each request to
    /// `received`, from the main loop. An empty handler stops reading: the
    /// connections being read are dropped, new ones wait in the socket.
    void Watch(Handler received);

    /// Makes the socket again when its name has gone from the directory (a
    /// temporary-file cleaner deleted the directory, which was then made
    /// again), so that a second start still reaches this instance. The new
    /// socket takes over fd(), which the main loop keeps watching.
    /// Returns whether a second start can reach this instance now.
    bool Restore();

    /// Stops listening, drops the connections being read and removes the
    /// socket file when it is still the one this object made. For every end
    /// of the program, also those that run no destructor.
    void Close();

    /// The connections being read now.
    int connections() const { return static_cast<int>(connections_.size()); }

  private:
    struct Connection;

    /// A new listening socket at path_, or none.
    Descriptor Listen();
    /// Whether path_ still names the socket the last Listen made.
    bool NamedHere() const;
    void WatchListener();
    void StopWatchingListener();
    void OnListenerReadable();
    /// Reads what `connection` has; false when it is done with.
    bool OnConnectionEvent(Connection& connection);
    void Drop(Connection& connection);

    Descriptor fd_;
    std::string directory_;
    std::string path_;
    struct stat bound_ {};  // the socket file made by the last Listen
    Handler received_;
    GSource* listener_ = nullptr;
    GSource* resume_ = nullptr;  // listening again after running out of descriptors
    std::list<std::unique_ptr<Connection>> connections_;
};

/// The second start's end: hands `request` to the instance listening in
/// `directory`, if one does and belongs to the same user. Never waits: a
/// missing, stale, full or foreign socket makes it return false at once.
bool SendPresentRequest(const std::string& directory, const PresentRequest& request);

}  // namespace mossbright
