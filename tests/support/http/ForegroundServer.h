#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/ProgramProcess.h"

namespace mossbright::test {

/// A server program of the system (nginx, squid) run in the foreground for
/// one test: its configuration is the test's own, its ports come from the
/// kernel, and it is stopped when the object goes. A port can be taken by
/// someone else between the kernel's choice and the server's bind; the
/// server then ends at once and is started again on other ports.
class ForegroundServer {
  public:
    /// Writes the configuration for the given ports and returns the command
    /// line (the program's path first).
    using Configure = std::function<std::vector<std::string>(const std::vector<int>& ports)>;

    /// Starts the server on `portCount` ports and waits until its log file
    /// `log` holds `ready`. Fails the test when it never gets there.
    ForegroundServer(int portCount, const Configure& configure, std::string log,
                     const std::string& ready);
    ~ForegroundServer();
    ForegroundServer(const ForegroundServer&) = delete;
    ForegroundServer& operator=(const ForegroundServer&) = delete;

    bool started() const { return process_ != nullptr; }
    const std::vector<int>& ports() const { return ports_; }

  private:
    std::vector<int> ports_;
    std::string log_;
    std::unique_ptr<ProgramProcess> process_;
};

/// A TCP port on 127.0.0.1 that was free when the kernel gave it.
int FreePort();

/// Waits until `done` holds for the lines of the file at `path` (the lines
/// so far, each without its end), at most `timeout`. Returns whether it
/// holds.
bool WaitForLines(const std::string& path,
                  const std::function<bool(const std::vector<std::string>&)>& done,
                  std::chrono::milliseconds timeout);

/// The lines of the file at `path`.
std::vector<std::string> ReadLines(const std::string& path);

}  // namespace mossbright::test
