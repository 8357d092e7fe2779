#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;
typedef struct _SoupServerMessage SoupServerMessage;

namespace mossbright::test {

/// How the server answers one path.
struct Answer {
    enum class Delivery {
        /// At once, all of it.
        Whole,
        /// All of it, after `delayMs`.
        Late,
        /// Never: the request is read and left waiting.
        Never,
        /// All of it, once ReleaseHeld() is called: the answers held then go
        /// out together.
        Held,
        /// One byte every `delayMs`, in chunked encoding.
        Dripped,
        /// Promises the whole body (Content-Length) but sends the first
        /// half, then closes the connection.
        Cut,
    };
    unsigned status = 200;
    std::string contentType = "image/png";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    Delivery delivery = Delivery::Whole;
    unsigned delayMs = 0;
    /// For Whole: this many zero bytes after the body, produced as the
    /// client reads them, so that a huge answer is never held in memory.
    std::size_t fillerBytes = 0;
};

/// An HTTP server on 127.0.0.1 for fetching tests: libsoup 3's SoupServer on
/// a free port, in its own thread and main context. Each path gets the
/// Answer set for it (whatever the host or query), any other path the answer
/// set for all others, a 404 unless told. It takes requests in proxy form
/// too, so it can stand in for a proxy, and it records what it saw: each
/// request, how many were in progress at once, when each answer was all sent,
/// and the answers whose connection closed before they were all sent.
class TestHttpServer {
  public:
    /// One request as it arrived.
    struct Request {
        /// The whole address ("http://127.0.0.1:PORT/a.png?x=1"); in proxy
        /// form, the address the client asked the proxy for.
        std::string uri;
        std::string path;
        std::map<std::string, std::string> headers;
        /// The client's port: requests with the same one came on one
        /// connection.
        int clientPort = 0;
    };

    /// The certificate (with its chain) and key an https server shows, as
    /// PEM files.
    struct Tls {
        std::string certificateFile;
        std::string keyFile;
    };

    /// Starts listening, over https with `tls`; returns once the port is
    /// known. Throws std::runtime_error when it cannot listen.
    explicit TestHttpServer(std::optional<Tls> tls = std::nullopt);
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    int port() const { return port_; }
    /// "http://127.0.0.1:PORT" + path ("https://..." with Tls).
    std::string Url(const std::string& path) const;
    /// "http://127.0.0.1:PORT/", for http_proxy.
    std::string ProxyUrl() const { return Url("/"); }

    /// Answers `path` with `answer` from now on.
    void Serve(const std::string& path, Answer answer);
    /// Answers every path that has no answer of its own with `answer` from
    /// now on, in place of the 404.
    void ServeOthers(Answer answer);

    std::vector<Request> Requests() const;
    /// How many connections the requests so far came on.
    int Connections() const;
    /// How often `path` was requested.
    int Count(const std::string& path) const;
    /// The most requests that were in progress at the same time.
    int MostAtOnce() const;
    /// How many answers lost their connection before they were all sent.
    int Abandoned() const;
    /// The filler bytes handed to the connection so far, over all answers.
    std::size_t FillerSent() const;
    /// When each answer was completely sent, in order of sending, as
    /// g_get_monotonic_time() microseconds.
    std::vector<std::int64_t> AnswerTimes() const;
    /// Waits until `done` holds (it runs under the server's lock and may
    /// call none of the methods above; it gets the requests so far), at most
    /// `timeout`. Returns whether it holds.
    bool WaitFor(const std::function<bool(const std::vector<Request>&)>& done,
                 std::chrono::milliseconds timeout) const;
    /// Waits until at least `count` answers were abandoned.
    bool WaitForAbandoned(int count, std::chrono::milliseconds timeout) const;
    /// Waits until at least `count` answers were completely sent.
    bool WaitForAnswers(std::size_t count, std::chrono::milliseconds timeout) const;
    /// Sends every answer held so far (Answer::Delivery::Held), in one turn
    /// of the server's loop.
    void ReleaseHeld();

  private:
    struct Exchange;
    void Run();
    void Handle(SoupServerMessage* message);
    void Finished();
    void Changed(const std::function<void()>& change);

    std::optional<Tls> tls_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    int port_ = 0;
    std::string startError_;
    bool started_ = false;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<std::string, Answer> answers_;
    Answer others_{404, "text/plain", {}, "not here"};
    std::vector<Request> requests_;
    int inProgress_ = 0;
    int mostAtOnce_ = 0;
    int abandoned_ = 0;
    std::size_t fillerSent_ = 0;
    std::vector<std::int64_t> answerTimes_;
    std::vector<Exchange*> held_;  ///< touched in the server's thread only
    std::thread thread_;
};

}  // namespace mossbright::test
