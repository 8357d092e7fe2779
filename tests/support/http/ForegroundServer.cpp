/*
 * Starts a server program on ports picked by the kernel and counts it as up once a given text
 * shows in its log while the process still runs. FreePort supplies the ports, the caller's
 * function turns them into a configuration and a command, and WaitForLines polls the log through
 * ReadLines. ports_ and process_ are set together after success, so a non-null process_ marks a
 * started server.
 */
#include "support/http/ForegroundServer.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sstream>

#include "support/Poll.h"
#include "support/TestFiles.h"

namespace mossbright::test {

using namespace std::chrono_literals;

ForegroundServer::ForegroundServer(int portCount, const Configure& configure, std::string log,
                                   const std::string& ready)
    : log_(std::move(log)) {
    std::string last;
    for (int attempt = 0; attempt < 5 && !process_; ++attempt) {
        std::vector<int> ports;
        for (int i = 0; i < portCount; ++i) ports.push_back(FreePort());
        const std::vector<std::string> command = configure(ports);
        // A ready line left by the previous attempt would otherwise be taken for this one's.
        unlink(log_.c_str());
        auto process = std::make_unique<ProgramProcess>(
            command[0], Environment{},
            std::vector<std::string>(command.begin() + 1, command.end()));
        bool up = false;
        WaitForLines(
            log_,
            [&](const std::vector<std::string>& lines) {
                for (const std::string& line : lines)
                    up = up || line.find(ready) != std::string::npos;
                // An exit ends the wait early, so a lost port costs a moment and not the full 20
                // seconds.
                return up || !process->Running();
            },
            20s);
        if (up && process->Running()) {
            ports_ = ports;
            process_ = std::move(process);
        }
        // Kept now because the next attempt deletes the log.
        last = ReadFile(log_);
    }
    if (!process_) ADD_FAILURE() << "the server did not start; its log:\n" << last;
}

ForegroundServer::~ForegroundServer() {
    if (!process_) return;
    process_->Signal(SIGTERM);
    // Past that, the process's own destructor kills it.
    process_->WaitForExit(10s);
}

// Binding with port 0 makes the kernel choose, and getsockname reads the choice back; 0 is
// returned when either call fails.
int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        port = ntohs(address.sin_port);
    }
    close(fd);
    return port;
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream text(ReadFile(path));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
}

bool WaitForLines(const std::string& path,
                  const std::function<bool(const std::vector<std::string>&)>& done,
                  std::chrono::milliseconds timeout) {
    // A file has no event to wait on here.
    return PollUntil([&] { return done(ReadLines(path)); }, timeout);
}

}  // namespace mossbright::test
