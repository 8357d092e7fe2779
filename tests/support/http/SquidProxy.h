#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "support/TestFiles.h"
#include "support/http/ForegroundServer.h"

namespace mossbright::test {

/// Debian's squid as a caching proxy on 127.0.0.1, run in the foreground
/// (`squid -N -f CONF`) with a configuration, logs and memory cache of its
/// own in a scratch directory: nothing under /etc or /var is read or
/// written, and no service is started. It caches in memory what answers
/// allow (`Cache-Control: max-age`), as it does by default. With a login it
/// asks for it (407, Basic, checked by squid's basic_ncsa_auth against a
/// password file of the test's).
class SquidProxy {
  public:
    struct Login {
        std::string user;
        std::string password;
    };

    explicit SquidProxy(std::optional<Login> login = std::nullopt);

    bool started() const { return server_ && server_->started(); }
    int port() const { return server_->ports().at(0); }
    /// "http://127.0.0.1:PORT", for http_proxy.
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port()); }

    /// The access log's lines: "TIME ELAPSED CLIENT RESULT/STATUS BYTES
    /// METHOD URL USER ...", RESULT being TCP_MISS, TCP_MEM_HIT,
    /// TCP_DENIED...
    std::vector<std::string> AccessLog() const;
    /// Waits until the access log has at least `count` lines.
    bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;

  private:
    ScratchDir dir_;
    std::unique_ptr<ForegroundServer> server_;
};

}  // namespace mossbright::test
