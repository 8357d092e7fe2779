#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser/ImageDecoder.h"
#include "browser/Picture.h"

typedef struct _SoupSession SoupSession;

namespace mossbright {

/// What one image fetch may take.
struct FetchLimits {
    DecodeLimits decode;
    /// From the request's start to the decoded picture, however the time is
    /// spent (a server that never answers, or answers a byte at a time).
    unsigned timeoutMs = 20000;
    /// What browsers allow, so a service sees the load it always saw.
    unsigned maxConnectionsPerHost = 6;
    /// All hosts together: the three networks' hosts at the full count, and
    /// room for a few more.
    unsigned maxConnections = 48;
    unsigned maxRedirects = 5;
};

/// What one fetch gave: the picture, or why there is none, in a few words of
/// English for the broken mark's tooltip ("HTTP 404 Not Found", "connection
/// refused", "timed out", "too large", "not an image", "truncated", "too
/// many redirects", "redirect to a non-HTTP address", "not an HTTP address",
/// "cannot resolve host NAME").
struct ImageOutcome {
    std::shared_ptr<const Picture> picture;
    std::string failure;
};

/// The program's one HTTP session for images: one libsoup session, so that
/// connections are shared by the three panes and counted together per host.
/// It keeps nothing between requests: no cookies, no cache of any kind and
/// nothing on disk, so that every fetch asks the service again and nothing
/// is left behind in the home directory.
///
/// The proxy is read from the environment when the session is made, as
/// browsers on this desktop do (WebKit through libproxy's environment
/// module): http_proxy for http, https_proxy for https and else http_proxy,
/// each also in capitals, and no_proxy (or NO_PROXY) for the hosts that are
/// reached directly; "*" there means every host. With no proxy variable set
/// the session uses none, and never asks the desktop's proxy settings.
class ImageSession {
  public:
    explicit ImageSession(FetchLimits limits = {});
    ~ImageSession();
    ImageSession(const ImageSession&) = delete;
    ImageSession& operator=(const ImageSession&) = delete;

    const FetchLimits& limits() const { return limits_; }
    SoupSession* soup() const { return session_; }

  private:
    FetchLimits limits_;
    SoupSession* session_;
};

/// The image requests of one page load. Destroying it, or calling Cancel(),
/// cancels every request still outstanding: their connections close and
/// their callbacks never run, so a replaced or refreshed page gets no answer
/// meant for the page before it.
class ImageRequests {
  public:
    explicit ImageRequests(ImageSession& session);
    ~ImageRequests();
    ImageRequests(const ImageRequests&) = delete;
    ImageRequests& operator=(const ImageRequests&) = delete;

    using Done = std::function<void(const std::string& url, const ImageOutcome& outcome)>;

    /// Starts fetching `url`, an http or https address (any other fails, but
    /// never before Fetch returns). Redirects are followed only to http and
    /// https, at most FetchLimits::maxRedirects of them. `done` runs once,
    /// from the thread-default main context of the caller, when the picture
    /// is decoded or the fetch has failed; it may destroy this object.
    void Fetch(const std::string& url, Done done);
    /// Runs `written` once, when the first of these requests has been written
    /// out whole to its server or proxy, or has ended before that (it failed
    /// first); never once they are cancelled. It runs inside the session's own
    /// work, so it may only take note: it must not destroy this object, nor
    /// start or cancel a request.
    void WhenFirstWritten(std::function<void()> written);
    /// Cancels every outstanding request.
    void Cancel();
    /// The requests whose `done` has yet to run.
    std::size_t outstanding() const { return fetches_.size(); }

  private:
    class Fetching;
    void Forget(const Fetching* fetching);
    void Wrote();

    ImageSession& session_;
    std::vector<std::shared_ptr<Fetching>> fetches_;
    std::function<void()> written_;
};

}  // namespace mossbright
