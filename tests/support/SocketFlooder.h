#pragma once

#include <sys/types.h>

#include <string>

namespace mossbright::test {

/// The ways a peer can keep a stream socket's server busy without ever
/// sending a whole message.
enum class Flood {
    Held,      ///< connections opened and held, silent
    Kilobyte,  ///< 1 KiB without a newline on each, then silent
    Drip,      ///< one byte every 2 ms on each
};

/// A process that floods the Unix stream socket at `path` in the way of
/// `kind` until the object goes: it keeps `connections` open, opening a new
/// one for each that the other end drops, and retries every 2 ms while the
/// socket's backlog is full.
class Flooder {
  public:
    Flooder(const std::string& path, Flood kind, int connections);
    /// Kills the process (SIGKILL) and reaps it.
    ~Flooder();
    Flooder(const Flooder&) = delete;
    Flooder& operator=(const Flooder&) = delete;

  private:
    pid_t pid_;
};

}  // namespace mossbright::test
