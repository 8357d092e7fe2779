#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;

namespace mossbright::test {

/// A stand-in for the networks' indicator services: an HTTP server on
/// 127.0.0.1 (libsoup 3's SoupServer, on a free port, in its own thread and
/// main context) that answers every request with a small GIF and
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
    /// Stops the server and its thread.
    ~IndicatorServer();
    IndicatorServer(const IndicatorServer&) = delete;
    IndicatorServer& operator=(const IndicatorServer&) = delete;

    int port() const { return port_; }
    /// "http://127.0.0.1:PORT/", for http_proxy.
    std::string ProxyUrl() const;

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
    std::vector<std::int64_t> AnswerTimes() const;

    /// The GIF every request gets.
    static const std::string& Picture();

    /// From now on every answer is the GIF followed by `bytes` bytes of
    /// filler, as a hostile service might send: a picture decoder stops at
    /// the GIF's end, but the browser receives and holds the whole answer.
    /// Call it before the first request.
    void SetAnswerPadding(std::size_t bytes);

  private:
    void Serve();
    void Record(std::string uri);
    void RecordAnswer();

    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    int port_ = 0;
    std::string startError_;
    bool started_ = false;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> requests_;
    std::vector<std::int64_t> answerTimes_;
    std::string answer_ = Picture();
    std::thread thread_;
};

}  // namespace mossbright::test
