#include "platform/system/InstanceChannel.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace mossbright {
namespace {

constexpr std::string_view Header = "present\n";
constexpr std::string_view StartupIdKey = "startup-id=";
constexpr std::string_view ActivationTokenKey = "activation-token=";
// Below the windows' events, redraws and idle work: the channel is read
// when there is nothing else to do.
constexpr int ChannelPriority = G_PRIORITY_LOW;
// How long to wait before accepting again after running out of descriptors.
constexpr guint ResumeAfterMs = 100;

/// The socket's address in `directory`; false when the path does not fit.
bool MakeAddress(const std::string& directory, sockaddr_un& address, std::string& path) {
    if (directory.empty()) return false;
    path = directory;
    if (path.back() != '/') path += '/';
    path += InstanceChannelName;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

/// Whether the process at the other end of `fd` runs as this user.
bool PeerIsUs(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
           peer.uid == getuid();
}

}  // namespace

bool PresentRequestValueFits(std::string_view value) {
    if (value.empty() || value.size() > 255) return false;
    for (char c : value) {
        if (c <= ' ' || c > '~') return false;
    }
    return true;
}

std::string EncodePresentRequest(const PresentRequest& request) {
    std::string bytes(Header);
    if (PresentRequestValueFits(request.startupId))
        bytes.append(StartupIdKey).append(request.startupId).append("\n");
    if (PresentRequestValueFits(request.activationToken))
        bytes.append(ActivationTokenKey).append(request.activationToken).append("\n");
    return bytes;
}

std::optional<PresentRequest> DecodePresentRequest(std::string_view bytes) {
    if (bytes.size() > PresentRequestMaxBytes || bytes.substr(0, Header.size()) != Header)
        return std::nullopt;
    bytes.remove_prefix(Header.size());
    PresentRequest request;
    while (!bytes.empty()) {
        const auto end = bytes.find('\n');
        if (end == std::string_view::npos) return std::nullopt;
        const std::string_view line = bytes.substr(0, end);
        bytes.remove_prefix(end + 1);
        std::string* field = nullptr;
        std::string_view value;
        if (line.substr(0, StartupIdKey.size()) == StartupIdKey) {
            field = &request.startupId;
            value = line.substr(StartupIdKey.size());
        } else if (line.substr(0, ActivationTokenKey.size()) == ActivationTokenKey) {
            field = &request.activationToken;
            value = line.substr(ActivationTokenKey.size());
        }
        if (!field || !field->empty() || !PresentRequestValueFits(value)) return std::nullopt;
        field->assign(value);
    }
    return request;
}

struct InstanceChannel::Connection {
    InstanceChannel* channel;
    Descriptor fd;
    std::string bytes;
    gint64 deadline;
    GSource* source = nullptr;
    std::list<std::unique_ptr<Connection>>::iterator at;
};

namespace {

/// A source for `fd` in the default main context at the channel's priority,
/// calling `call` with `data`.
GSource* WatchDescriptor(int fd, GUnixFDSourceFunc call, gpointer data) {
    GSource* source =
        g_unix_fd_source_new(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR));
    g_source_set_priority(source, ChannelPriority);
    g_source_set_callback(source, G_SOURCE_FUNC(call), data, nullptr);
    g_source_attach(source, nullptr);
    return source;
}

void Forget(GSource*& source) {
    if (!source) return;
    g_source_destroy(source);
    g_source_unref(source);
    source = nullptr;
}

}  // namespace

InstanceChannel::InstanceChannel(const std::string& directory) : directory_(directory) {
    fd_ = Listen();
}

void InstanceChannel::Watch(Handler received) {
    received_ = std::move(received);
    if (received_) return WatchListener();
    while (!connections_.empty()) Drop(*connections_.front());
    StopWatchingListener();
    Forget(resume_);
}

InstanceChannel::~InstanceChannel() {
    Close();
}

Descriptor InstanceChannel::Listen() {
    sockaddr_un address;
    if (!MakeAddress(directory_, address, path_)) return {};
    Descriptor fd(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.valid()) return {};
    // Left by an instance that ended without removing it: nobody listens.
    unlink(path_.c_str());
    // The directory is the user's alone already; the mask keeps the socket
    // so even for the moment before chmod could.
    const mode_t mask = umask(077);
    const bool bound = bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    umask(mask);
    if (!bound || chmod(path_.c_str(), 0600) != 0 || listen(fd.get(), 8) != 0 ||
        lstat(path_.c_str(), &bound_) != 0) {
        return {};
    }
    return fd;
}

bool InstanceChannel::NamedHere() const {
    struct stat named;
    return lstat(path_.c_str(), &named) == 0 && named.st_dev == bound_.st_dev &&
           named.st_ino == bound_.st_ino;
}

bool InstanceChannel::Restore() {
    if (!fd_.valid()) return false;
    if (NamedHere()) return true;
    // A bound socket cannot take a new name: a new one replaces it under the
    // same descriptor number, so that the main loop's watch carries on.
    // When that fails the old socket stays: nobody reaches it, but the watch
    // on it stays quiet.
    Descriptor fresh = Listen();
    return fresh.valid() && dup3(fresh.get(), fd_.get(), O_CLOEXEC) >= 0;
}

void InstanceChannel::Close() {
    Watch(nullptr);
    if (!fd_.valid()) return;
    // Only the socket this object made: after a cleaner, the name may stand
    // for something else by now.
    if (NamedHere()) unlink(path_.c_str());
    fd_.Close();
}

void InstanceChannel::WatchListener() {
    if (listener_ || resume_ || !fd_.valid() || !received_) return;
    listener_ = WatchDescriptor(
        fd_.get(),
        [](gint, GIOCondition, gpointer self) -> gboolean {
            static_cast<InstanceChannel*>(self)->OnListenerReadable();
            return G_SOURCE_CONTINUE;
        },
        this);
}

void InstanceChannel::StopWatchingListener() {
    Forget(listener_);
}

void InstanceChannel::OnListenerReadable() {
    while (connections() < InstanceChannelConnections) {
        Descriptor fd(accept4(fd_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!fd.valid()) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            // Out of descriptors or memory: the waiting connection keeps the
            // socket readable, so watching on would spin. Try again later.
            StopWatchingListener();
            resume_ = g_timeout_source_new(ResumeAfterMs);
            g_source_set_priority(resume_, ChannelPriority);
            g_source_set_callback(
                resume_,
                [](gpointer self) -> gboolean {
                    auto* channel = static_cast<InstanceChannel*>(self);
                    Forget(channel->resume_);
                    channel->WatchListener();
                    return G_SOURCE_REMOVE;
                },
                this, nullptr);
            g_source_attach(resume_, nullptr);
            return;
        }
        if (!PeerIsUs(fd.get())) continue;
        auto connection = std::make_unique<Connection>();
        connection->channel = this;
        connection->fd = std::move(fd);
        connection->deadline =
            g_get_monotonic_time() + InstanceChannelDeadlineMs * G_GINT64_CONSTANT(1000);
        Connection& added = *connection;
        connections_.push_back(std::move(connection));
        added.at = std::prev(connections_.end());
        added.source = WatchDescriptor(
            added.fd.get(),
            [](gint, GIOCondition, gpointer data) -> gboolean {
                auto& connection = *static_cast<Connection*>(data);
                // Done with: the connection, and its source, are gone.
                return connection.channel->OnConnectionEvent(connection) ? G_SOURCE_CONTINUE
                                                                         : G_SOURCE_REMOVE;
            },
            &added);
        g_source_set_ready_time(added.source, added.deadline);
    }
    // As many as are read at once: the rest wait in the backlog until one
    // of these is done.
    StopWatchingListener();
}

bool InstanceChannel::OnConnectionEvent(Connection& connection) {
    if (g_get_monotonic_time() >= connection.deadline) {
        Drop(connection);
        return false;
    }
    // One read a turn, no more than can still belong to a request.
    char buffer[PresentRequestMaxBytes + 1];
    const std::size_t room = PresentRequestMaxBytes + 1 - connection.bytes.size();
    const ssize_t got = recv(connection.fd.get(), buffer, room, MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
    if (got > 0) {
        connection.bytes.append(buffer, static_cast<std::size_t>(got));
        if (connection.bytes.size() <= PresentRequestMaxBytes) return true;
    }
    std::optional<PresentRequest> request;
    if (got == 0) request = DecodePresentRequest(connection.bytes);
    Drop(connection);
    if (request && received_) received_(*request);
    return false;
}

void InstanceChannel::Drop(Connection& connection) {
    Forget(connection.source);
    connections_.erase(connection.at);
    WatchListener();
}

bool SendPresentRequest(const std::string& directory, const PresentRequest& request) {
    sockaddr_un address;
    std::string path;
    if (!MakeAddress(directory, address, path)) return false;
    const Descriptor fd(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.valid()) return false;
    // A Unix socket connects at once or not at all (a full backlog gives
    // EAGAIN rather than a wait), and the request fits the socket's buffer,
    // so nothing here waits for the other end.
    const std::string bytes = EncodePresentRequest(request);
    return connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
           PeerIsUs(fd.get()) &&
           send(fd.get(), bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
}

}  // namespace mossbright
