#include "browser/ImageFetcher.h"

#include <libsoup/soup.h>

#include <algorithm>

namespace mossbright {
namespace {

// Big enough that a body at the cap takes a few main-loop turns, small
// enough that the reads of every open connection together stay small.
constexpr std::size_t ReadSize = 64 * 1024;
constexpr GUriFlags HttpUriFlags = GUriFlags(SOUP_HTTP_URI_FLAGS);

std::string Environment(const char* lower, const char* upper) {
    const char* value = g_getenv(lower);
    if (!value || !*value) value = g_getenv(upper);
    return value ? value : "";
}

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The resolver of the proxy variables, or nullptr for none. no_proxy's
// entries ("example.com", ".example.com", "10.0.0.0/8", "host:port") are the
// forms GSimpleProxyResolver's ignore list takes, with the same meaning.
GProxyResolver* ProxyFromEnvironment() {
    const std::string http = Environment("http_proxy", "HTTP_PROXY");
    std::string https = Environment("https_proxy", "HTTPS_PROXY");
    if (https.empty()) https = http;
    if (http.empty() && https.empty()) return nullptr;
    std::vector<std::string> entries;
    std::vector<char*> ignored;
    const std::string direct = Environment("no_proxy", "NO_PROXY");
    for (std::size_t start = 0; start <= direct.size();) {
        std::size_t end = direct.find(',', start);
        if (end == std::string::npos) end = direct.size();
        std::string entry = Trimmed(direct.substr(start, end - start));
        if (entry == "*") return nullptr;
        if (!entry.empty()) entries.push_back(std::move(entry));
        start = end + 1;
    }
    for (std::string& entry : entries) ignored.push_back(entry.data());
    ignored.push_back(nullptr);
    GProxyResolver* resolver = g_simple_proxy_resolver_new(nullptr, ignored.data());
    auto* simple = G_SIMPLE_PROXY_RESOLVER(resolver);
    if (!http.empty()) g_simple_proxy_resolver_set_uri_proxy(simple, "http", http.c_str());
    if (!https.empty()) g_simple_proxy_resolver_set_uri_proxy(simple, "https", https.c_str());
    return resolver;
}

bool IsHttp(GUri* uri) {
    const char* scheme = g_uri_get_scheme(uri);
    const char* host = g_uri_get_host(uri);
    return scheme && host && *host &&
           (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0);
}

bool IsRedirect(unsigned status) {
    return status == SOUP_STATUS_MOVED_PERMANENTLY || status == SOUP_STATUS_FOUND ||
           status == SOUP_STATUS_SEE_OTHER || status == SOUP_STATUS_TEMPORARY_REDIRECT ||
           status == SOUP_STATUS_PERMANENT_REDIRECT;
}

// The status with its standard English reason: the server's own phrase is
// whatever it chose to send.
std::string StatusText(unsigned status) {
    std::string text = "HTTP " + std::to_string(status);
    const char* phrase = soup_status_get_phrase(status);
    if (phrase && g_strcmp0(phrase, "Unknown Error") != 0) text += std::string(" ") + phrase;
    return text;
}

std::string ErrorText(const GError* error, GUri* uri) {
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED)) {
        return "connection refused";
    }
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) return "timed out";
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT)) return "truncated";
    if (error->domain == G_RESOLVER_ERROR) {
        return std::string("cannot resolve host ") + g_uri_get_host(uri);
    }
    return error->message;
}

}  // namespace

ImageSession::ImageSession(FetchLimits limits) : limits_(limits) {
    GProxyResolver* proxy = ProxyFromEnvironment();
    // No cookie jar, cache or HSTS store is added: a session has none of
    // them unless it is given one.
    session_ = soup_session_new_with_options(
        "max-conns-per-host", int(limits_.maxConnectionsPerHost), "max-conns",
        int(std::max(limits_.maxConnections, limits_.maxConnectionsPerHost)), "proxy-resolver",
        proxy, nullptr);
    if (proxy) g_object_unref(proxy);
}

ImageSession::~ImageSession() {
    soup_session_abort(session_);
    g_object_unref(session_);
}

/// One image's request, from its start to its outcome. It lives as long as
/// its owner lists it or an asynchronous call of its own is pending, so a
/// request cancelled in mid-call ends quietly when the call comes back.
class ImageRequests::Fetching : public std::enable_shared_from_this<Fetching> {
  public:
    Fetching(ImageRequests& owner, std::string url, Done done)
        : owner_(&owner),
          url_(std::move(url)),
          done_(std::move(done)),
          limits_(owner.session_.limits()),
          session_(static_cast<SoupSession*>(g_object_ref(owner.session_.soup()))),
          context_(g_main_context_ref_thread_default()),
          cancellable_(g_cancellable_new()) {}

    ~Fetching() {
        DropSources();
        if (body_) g_object_unref(body_);
        if (message_) {
            g_signal_handlers_disconnect_by_data(message_, this);
            g_object_unref(message_);
        }
        g_object_unref(cancellable_);
        g_object_unref(session_);
        g_main_context_unref(context_);
    }

    void Start() {
        timer_ = g_timeout_source_new(limits_.timeoutMs);
        g_source_set_callback(timer_, &Fetching::OnTimeout, this, nullptr);
        g_source_attach(timer_, context_);
        GUri* uri = g_uri_parse(url_.c_str(), HttpUriFlags, nullptr);
        if (uri && IsHttp(uri)) {
            Send(uri);
        } else {
            // Failing here would run `done` inside Fetch, before the caller
            // is ready for it.
            pending_ = g_idle_source_new();
            g_source_set_callback(pending_, &Fetching::OnNotHttp, this, nullptr);
            g_source_attach(pending_, context_);
        }
        if (uri) g_uri_unref(uri);
    }

    /// Ends without an outcome, for Cancel().
    void Detach() {
        owner_ = nullptr;
        End(nullptr);
    }

  private:
    void Send(GUri* uri) {
        if (message_) {
            g_signal_handlers_disconnect_by_data(message_, this);
            g_object_unref(message_);
        }
        message_ = soup_message_new_from_uri(SOUP_METHOD_GET, uri);
        g_signal_connect_swapped(message_, "wrote-body", G_CALLBACK(&Fetching::OnWritten), this);
        // Redirects are followed here, so that their count and their
        // addresses are checked.
        soup_message_add_flags(message_, SOUP_MESSAGE_NO_REDIRECT);
        soup_message_headers_replace(soup_message_get_request_headers(message_), "Accept",
                                     "image/png,image/gif,image/jpeg;q=0.9,*/*;q=0.5");
        soup_session_send_async(session_, message_, G_PRIORITY_DEFAULT, cancellable_,
                                &Fetching::OnSent,
                                new std::shared_ptr<Fetching>(shared_from_this()));
    }

    static void OnWritten(Fetching* self) {
        if (!self->ended_ && self->owner_) self->owner_->Wrote();
    }

    static void OnSent(GObject* session, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<Fetching>> self(
            static_cast<std::shared_ptr<Fetching>*>(data));
        GError* error = nullptr;
        GInputStream* body = soup_session_send_finish(SOUP_SESSION(session), result, &error);
        (*self)->Sent(body, error);
        if (error) g_error_free(error);
    }

    void Sent(GInputStream* body, const GError* error) {
        if (ended_) {
            if (body) g_object_unref(body);
            return;
        }
        if (!body) return Fail(ErrorText(error, soup_message_get_uri(message_)));
        const unsigned status = soup_message_get_status(message_);
        const char* location =
            soup_message_headers_get_one(soup_message_get_response_headers(message_), "Location");
        if (IsRedirect(status) && location) {
            g_object_unref(body);
            return Redirect(location);
        }
        if (!SOUP_STATUS_IS_SUCCESSFUL(status)) {
            g_object_unref(body);
            return Fail(StatusText(status));
        }
        body_ = body;
        decoder_ = std::make_unique<ImageDecoder>(limits_.decode);
        buffer_.resize(ReadSize);
        Read();
    }

    void Redirect(const char* location) {
        if (++redirects_ > limits_.maxRedirects) return Fail("too many redirects");
        GUri* target =
            g_uri_parse_relative(soup_message_get_uri(message_), location, HttpUriFlags, nullptr);
        if (!target || !IsHttp(target)) {
            if (target) g_uri_unref(target);
            return Fail("redirect to a non-HTTP address");
        }
        Send(target);
        g_uri_unref(target);
    }

    void Read() {
        g_input_stream_read_async(body_, buffer_.data(), buffer_.size(), G_PRIORITY_DEFAULT,
                                  cancellable_, &Fetching::OnRead,
                                  new std::shared_ptr<Fetching>(shared_from_this()));
    }

    static void OnRead(GObject* stream, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<Fetching>> self(
            static_cast<std::shared_ptr<Fetching>*>(data));
        GError* error = nullptr;
        const gssize read = g_input_stream_read_finish(G_INPUT_STREAM(stream), result, &error);
        (*self)->Got(read, error);
        if (error) g_error_free(error);
    }

    void Got(gssize read, const GError* error) {
        if (ended_) return;
        if (read < 0) return Fail(ErrorText(error, soup_message_get_uri(message_)));
        if (read == 0) {
            ImageOutcome outcome;
            outcome.picture = decoder_->Finish();
            outcome.failure = decoder_->outcome().Text();
            return End(&outcome);
        }
        if (!decoder_->Append(buffer_.data(), std::size_t(read)))
            return Fail(decoder_->outcome().Text());
        Read();
    }

    static gboolean OnTimeout(gpointer data) {
        const auto self = static_cast<Fetching*>(data)->shared_from_this();
        self->Fail("timed out");
        return G_SOURCE_REMOVE;
    }

    static gboolean OnNotHttp(gpointer data) {
        const auto self = static_cast<Fetching*>(data)->shared_from_this();
        self->Fail("not an HTTP address");
        return G_SOURCE_REMOVE;
    }

    void Fail(std::string why) {
        ImageOutcome outcome;
        outcome.failure = std::move(why);
        End(&outcome);
    }

    // Stops everything in flight and, with an outcome, tells the owner.
    // The caller holds a reference, so `done` may destroy the owner.
    void End(const ImageOutcome* outcome) {
        if (ended_) return;
        ended_ = true;
        g_cancellable_cancel(cancellable_);
        DropSources();
        // Letting the body go before its end closes the connection rather
        // than reading the rest: that is what stops a server that sends too
        // much.
        g_clear_object(&body_);
        decoder_.reset();
        ImageRequests* owner = owner_;
        owner_ = nullptr;
        Done done = std::move(done_);
        if (owner) {
            owner->Wrote();
            owner->Forget(this);
        }
        if (outcome && done) done(url_, *outcome);
    }

    void DropSources() {
        for (GSource** source : {&timer_, &pending_}) {
            if (!*source) continue;
            g_source_destroy(*source);
            g_source_unref(*source);
            *source = nullptr;
        }
    }

    ImageRequests* owner_;
    std::string url_;
    Done done_;
    FetchLimits limits_;
    SoupSession* session_;
    GMainContext* context_;
    GCancellable* cancellable_;
    GSource* timer_ = nullptr;
    GSource* pending_ = nullptr;
    SoupMessage* message_ = nullptr;
    GInputStream* body_ = nullptr;
    std::vector<unsigned char> buffer_;
    std::unique_ptr<ImageDecoder> decoder_;
    unsigned redirects_ = 0;
    bool ended_ = false;
};

ImageRequests::ImageRequests(ImageSession& session) : session_(session) {}

ImageRequests::~ImageRequests() {
    Cancel();
}

void ImageRequests::Fetch(const std::string& url, Done done) {
    auto fetching = std::make_shared<Fetching>(*this, url, std::move(done));
    fetches_.push_back(fetching);
    fetching->Start();
}

void ImageRequests::WhenFirstWritten(std::function<void()> written) {
    written_ = std::move(written);
}

void ImageRequests::Wrote() {
    if (!written_) return;
    const std::function<void()> written = std::move(written_);
    written_ = nullptr;
    written();
}

void ImageRequests::Cancel() {
    written_ = nullptr;
    const std::vector<std::shared_ptr<Fetching>> cancelled = std::move(fetches_);
    fetches_.clear();
    for (const auto& fetching : cancelled) fetching->Detach();
}

void ImageRequests::Forget(const Fetching* fetching) {
    fetches_.erase(std::find_if(fetches_.begin(), fetches_.end(),
                                [&](const auto& listed) { return listed.get() == fetching; }));
}

}  // namespace mossbright
