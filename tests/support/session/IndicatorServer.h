#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/http/TestHttpServer.h"

namespace mossbright::test {

/// A stand-in for the networks' indicator services: a TestHttpServer on
/// 127.0.0.1 that answers every request with a small GIF and
/// "Cache-Control: no-cache", and records the full address of each request.
/// Point a program's http_proxy at ProxyUrl(): the browser then sends its
/// requests in proxy form, so the recorded addresses carry the host, path
/// and query exactly as the pages wrote them. The benchmarks use it too, so
/// it needs no test framework: a server that cannot listen throws.
class IndicatorServer {
  public:
    /// Starts listening; returns once the port is known. Throws
    /// std::runtime_error when it cannot listen.
    IndicatorServer();

    int port() const { return server_.port(); }
    /// "http://127.0.0.1:PORT/", for http_proxy.
    std::string ProxyUrl() const { return server_.ProxyUrl(); }

    /// The addresses requested so far, in order of arrival
    /// ("http://web.icq.com/scripts/online.dll?icq=101&img=5").
    std::vector<std::string> Requests() const;
    /// How often `uri` has been requested.
    int Count(const std::string& uri) const;
    /// Waits until `done` holds for the requests so far, at most `timeout`.
    /// Returns whether it holds.
    bool WaitFor(const std::function<bool(const std::vector<std::string>&)>& done,
                 std::chrono::milliseconds timeout) const;
    /// Waits until every address of `uris` has been requested at least
    /// `times` times, at most `timeout`.
    bool WaitForEach(const std::vector<std::string>& uris, int times,
                     std::chrono::milliseconds timeout) const;

    /// When each answer was completely sent, in order of sending, as
    /// g_get_monotonic_time() microseconds.
    std::vector<std::int64_t> AnswerTimes() const { return server_.AnswerTimes(); }

    /// The GIF every request gets.
    static const std::string& Picture();

    /// From now on every answer is the GIF followed by `bytes` bytes of
    /// filler, as a hostile service might send: a picture decoder stops at
    /// the GIF's end, but the browser receives and holds the whole answer.
    /// Call it before the first request.
    void SetAnswerPadding(std::size_t bytes);

  private:
    TestHttpServer server_;
};

}  // namespace mossbright::test
