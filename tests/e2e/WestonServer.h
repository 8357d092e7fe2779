#pragma once

#include <sys/types.h>

#include <string>

#include "support/TestFiles.h"

namespace mossbright::test {

/// A Wayland compositor of the test's own: Debian's weston with its headless
/// backend, in a private runtime directory. It has no input devices, so no
/// seat. Stopped (SIGTERM) when the object goes.
class WestonServer {
  public:
    /// Starts weston and waits at most 10 s for its socket; fails the test
    /// when it does not come.
    WestonServer();
    ~WestonServer();
    WestonServer(const WestonServer&) = delete;
    WestonServer& operator=(const WestonServer&) = delete;

    /// The socket's absolute path, for WAYLAND_DISPLAY: a program with an
    /// XDG_RUNTIME_DIR of its own still finds it.
    const std::string& socket() const { return socket_; }

  private:
    ScratchDir runtime_;
    std::string socket_;
    pid_t pid_ = -1;
};

}  // namespace mossbright::test
