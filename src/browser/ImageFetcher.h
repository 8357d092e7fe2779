#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser/EnvironmentProxy.h"
#include "browser/FetchFailure.h"
#include "browser/GRef.h"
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

/// What one fetch gave: the picture, or why there is none (its Text() is the
/// broken mark's tooltip). NotModified is no fault of the picture on show:
/// a cache on the way said it is still current.
struct ImageOutcome {
    std::shared_ptr<const Picture> picture;
    FetchOutcome failure;
};

/// The program's one HTTP session for images: one libsoup session, so that
/// connections are shared by the three panes and counted together per host,
/// and kept: a redirect's or an error's body is read to its end (within the
/// body cap and the time limit) so that its connection serves the next
/// request. It keeps nothing between requests: no cookies, no cache of any
/// kind and nothing on disk, and every request tells the caches on the way
/// to ask the service again (Cache-Control and Pragma no-cache), so that a
/// refresh shows what the service says now and nothing is left behind in
/// the home directory. It calls itself "Mossbright/VERSION" and says nothing
/// of the user's language or machine; it asks for no transfer encoding
/// and refuses a body that comes in one.
///
/// The proxy is read from the environment when the session is made
/// (ProxyFromEnvironment); a proxy that asks for a password gets the one
/// its address carried. With no proxy variable set the session uses none,
/// and never asks the desktop's proxy settings. Certificates are checked
/// against the system's trusted authorities, or those of the PEM file
/// `authorities` when one is named (std::runtime_error when it cannot be
/// read).
class ImageSession {
  public:
    explicit ImageSession(FetchLimits limits = {}, const std::string& authorities = {});
    ~ImageSession();
    ImageSession(const ImageSession&) = delete;
    ImageSession& operator=(const ImageSession&) = delete;

    const FetchLimits& limits() const { return limits_; }
    SoupSession* soup() const { return session_.get(); }
    /// The login for the proxy of an address of `scheme`, if it has one.
    const std::optional<ProxyLogin>& ProxyLoginFor(const char* scheme) const;

  private:
    FetchLimits limits_;
    EnvironmentProxy proxy_;
    GObjectRef<SoupSession> session_;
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
