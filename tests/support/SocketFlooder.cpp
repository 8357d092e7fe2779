/*
 * Runs the flood in a forked child, so it goes on while the test itself works or blocks, and has
 * no end of its own: the destructor kills it. Each turn of RunFlood first tops up the open
 * connections, then closes the dropped ones, which makes room for new ones on the next turn.
 */
#include "support/SocketFlooder.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace mossbright::test {
namespace {

[[noreturn]] void RunFlood(const std::string& path, Flood kind, int connections) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const std::string kilobyte(1024, 'x');
    std::vector<int> open;
    for (;;) {
        while (static_cast<int>(open.size()) < connections) {
            const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                close(fd);  // the backlog is full: try again on the next turn
                break;
            }
            if (kind == Flood::Kilobyte) send(fd, kilobyte.data(), kilobyte.size(), MSG_NOSIGNAL);
            open.push_back(fd);
        }
        for (auto it = open.begin(); it != open.end();) {
            char byte;
            // Tells a drop from silence: 0 means the peer has closed, EAGAIN means the connection
            // is open with nothing to read, and a byte received is thrown away.
            const ssize_t got = recv(*it, &byte, 1, MSG_DONTWAIT);
            const bool dropped = got == 0 || (got < 0 && errno != EAGAIN);
            if (!dropped && kind == Flood::Drip) send(*it, "p", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (dropped) {
                close(*it);
                it = open.erase(it);
            } else {
                ++it;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace

Flooder::Flooder(const std::string& path, Flood kind, int connections) : pid_(fork()) {
    // The child stays in RunFlood, which does not return, so it never runs on into the test's
    // code.
    if (pid_ == 0) RunFlood(path, kind, connections);
}

Flooder::~Flooder() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

}  // namespace mossbright::test
