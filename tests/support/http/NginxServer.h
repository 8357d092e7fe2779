#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "support/TestFiles.h"
#include "support/http/ForegroundServer.h"

namespace mossbright::test {

/// Debian's nginx, run in the foreground (`nginx -p DIR -c CONF -g 'daemon
/// off;'`) with a configuration, logs and files of its own in a scratch
/// directory: nothing under /etc or /var is read or written, and no service
/// is started. It serves the files of root() on `servers` ports of
/// 127.0.0.1 (one host each, to the client), with `locations` (nginx's own
/// `location` blocks) added to each, and keeps connections open as long as
/// a browser's visit lasts.
class NginxServer {
  public:
    /// One line of the access log.
    struct Logged {
        /// nginx's serial number of the connection the request came on.
        std::string connection;
        /// The request's address as it was asked for ("/p/dot.gif?3").
        std::string uri;
        int status = 0;
        std::string userAgent;
        std::string cacheControl;
        std::string pragma;
    };

    explicit NginxServer(const std::string& locations = {}, int servers = 1);

    bool started() const { return server_ && server_->started(); }
    /// "http://127.0.0.1:PORT" + path on the `server`th port.
    std::string Url(const std::string& path, int server = 0) const;
    /// Where the files it serves are.
    std::string root() const { return dir_.file("www"); }

    std::vector<Logged> AccessLog() const;
    /// Waits until the access log has at least `count` lines.
    bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;

  private:
    ScratchDir dir_;
    std::unique_ptr<ForegroundServer> server_;
};

}  // namespace mossbright::test
