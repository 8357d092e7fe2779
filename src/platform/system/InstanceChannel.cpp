#include "platform/system/InstanceChannel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace mossbright {
namespace {

constexpr std::string_view Header = "present\n";
constexpr std::string_view StartupIdKey = "startup-id=";
constexpr std::string_view ActivationTokenKey = "activation-token=";
constexpr auto ReadTimeout = std::chrono::milliseconds(100);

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

/// Reads from `fd` until end of file, more than PresentRequestMaxBytes, or
/// the deadline; std::nullopt unless end of file came in time.
std::optional<std::string> ReadAll(int fd) {
    const auto deadline = std::chrono::steady_clock::now() + ReadTimeout;
    std::string bytes;
    char buffer[256];
    for (;;) {
        const ssize_t got = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got == 0) return bytes;
        if (got > 0) {
            bytes.append(buffer, static_cast<std::size_t>(got));
            if (bytes.size() > PresentRequestMaxBytes) return std::nullopt;
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return std::nullopt;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd wait{fd, POLLIN, 0};
        if (poll(&wait, 1, static_cast<int>(left.count())) < 0 && errno != EINTR)
            return std::nullopt;
    }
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

InstanceChannel::InstanceChannel(const std::string& directory) : directory_(directory) {
    fd_ = Listen();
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

bool InstanceChannel::Restore() {
    if (!fd_.valid()) return false;
    struct stat named;
    if (lstat(path_.c_str(), &named) == 0 && named.st_dev == bound_.st_dev &&
        named.st_ino == bound_.st_ino) {
        return true;
    }
    // A bound socket cannot take a new name: a new one replaces it under the
    // same descriptor number, so that the main loop's watch carries on.
    // When that fails the old socket stays: nobody reaches it, but the watch
    // on it stays quiet.
    Descriptor fresh = Listen();
    return fresh.valid() && dup3(fresh.get(), fd_.get(), O_CLOEXEC) >= 0;
}

InstanceChannel::~InstanceChannel() {
    if (fd_.valid()) unlink(path_.c_str());
}

std::optional<PresentRequest> InstanceChannel::Receive() {
    if (!fd_.valid()) return std::nullopt;
    const Descriptor connection(accept4(fd_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!connection.valid() || !PeerIsUs(connection.get())) return std::nullopt;
    std::optional<std::string> bytes = ReadAll(connection.get());
    if (!bytes) return std::nullopt;
    return DecodePresentRequest(*bytes);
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
