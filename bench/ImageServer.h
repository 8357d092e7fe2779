#pragma once

#include <cstdint>
#include <string>
#include <vector>

typedef struct _SoupServer SoupServer;

namespace mossbright::bench {

/// A stand-in for the three indicator services: an HTTP server on
/// 127.0.0.1 that the panes reach through http_proxy. It answers every
/// request with a tiny GIF marked no-cache and notes when each answer was
/// completely sent. It runs on the default GLib main context.
class ImageServer {
  public:
    ImageServer();
    ~ImageServer();
    ImageServer(const ImageServer&) = delete;
    ImageServer& operator=(const ImageServer&) = delete;

    /// "http://127.0.0.1:PORT/", for http_proxy.
    std::string ProxyAddress() const;

    /// Monotonic times (g_get_monotonic_time, microseconds) at which each
    /// answer was finished, in order, and the request addresses.
    const std::vector<std::int64_t>& answered() const { return answered_; }
    const std::vector<std::string>& addresses() const { return addresses_; }

  private:
    static void Handle(SoupServer*, void* msg, const char*, void*, void* self);
    static void Finished(void* msg, void* self);

    SoupServer* server_;
    int port_ = 0;
    std::vector<std::int64_t> answered_;
    std::vector<std::string> addresses_;
};

}  // namespace mossbright::bench
