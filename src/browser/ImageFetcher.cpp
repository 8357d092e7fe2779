#include "browser/ImageFetcher.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>

namespace mossbright {
namespace {

// Big enough that a body at the cap takes a few main-loop turns, small
// enough that the reads of every open connection together stay small.
constexpr std::size_t ReadSize = 64 * 1024;
constexpr GUriFlags HttpUriFlags = GUriFlags(SOUP_HTTP_URI_FLAGS);
// The build's version, and nothing of the user's language or machine.
constexpr char UserAgent[] = "Mossbright/" MOSSBRIGHT_VERSION;

void DestroySource(GSource* source) {
    g_source_destroy(source);
    g_source_unref(source);
}

/// A source attached to a main context, taken off it when the holder goes.
using AttachedSource = Owned<GSource, DestroySource>;

AttachedSource Attach(GSource* source, GSourceFunc callback, gpointer data, GMainContext* context) {
    g_source_set_callback(source, callback, data, nullptr);
    g_source_attach(source, context);
    return AttachedSource(source);
}

bool IsHttp(GUri* uri) {
    const char* scheme = g_uri_get_scheme(uri);
    const char* host = g_uri_get_host(uri);
    return scheme && host && *host &&
           (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0);
}

// Other 3xx codes are not followed; a 304, for instance, ends as a failure with its status text.
bool IsRedirect(unsigned status) {
    return status == SOUP_STATUS_MOVED_PERMANENTLY || status == SOUP_STATUS_FOUND ||
           status == SOUP_STATUS_SEE_OTHER || status == SOUP_STATUS_TEMPORARY_REDIRECT ||
           status == SOUP_STATUS_PERMANENT_REDIRECT;
}

FetchOutcome StatusOutcome(unsigned status) {
    FetchFailure kind = FetchFailure::HttpStatus;
    if (status == SOUP_STATUS_NOT_MODIFIED) kind = FetchFailure::NotModified;
    if (status == SOUP_STATUS_PROXY_AUTHENTICATION_REQUIRED) kind = FetchFailure::ProxyAuthRequired;
    return FetchOutcome::Failure(kind, int(status));
}

// The certificate's first fault in the order browsers name them: whoever
// made an untrusted certificate could have put any name or date in it.
FetchOutcome CertificateOutcome(GTlsCertificateFlags flags, const GError* error) {
    if (flags & G_TLS_CERTIFICATE_UNKNOWN_CA) {
        return FetchOutcome::Failure(FetchFailure::CertificateUntrusted);
    }
    if (flags & G_TLS_CERTIFICATE_BAD_IDENTITY) {
        return FetchOutcome::Failure(FetchFailure::CertificateOtherHost);
    }
    if (flags & G_TLS_CERTIFICATE_EXPIRED) {
        return FetchOutcome::Failure(FetchFailure::CertificateExpired);
    }
    return FetchOutcome::Failure(FetchFailure::Network, 0, error->message);
}

FetchOutcome ErrorOutcome(const GError* error, GUri* uri, GTlsCertificateFlags certificate) {
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED)) {
        return FetchOutcome::Failure(FetchFailure::ConnectionRefused);
    }
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) {
        return FetchOutcome::Failure(FetchFailure::TimedOut);
    }
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT)) {
        return FetchOutcome::Failure(FetchFailure::Truncated);
    }
    if (error->domain == G_RESOLVER_ERROR) {
        return FetchOutcome::Failure(FetchFailure::CannotResolve, 0, g_uri_get_host(uri));
    }
    if (g_error_matches(error, G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE)) {
        return CertificateOutcome(certificate, error);
    }
    return FetchOutcome::Failure(FetchFailure::Network, 0, error->message);
}

// The encoding a body came in, when it is one: its name, if it is short and
// plain enough to show.
std::optional<std::string> ContentEncoding(SoupMessage* message) {
    const char* value = soup_message_headers_get_list(soup_message_get_response_headers(message),
                                                      "Content-Encoding");
    if (!value || !*value || g_ascii_strcasecmp(value, "identity") == 0) return std::nullopt;
    std::string name = value;
    const bool plain = name.size() <= 20 && std::all_of(name.begin(), name.end(), [](char c) {
                           return g_ascii_isalnum(c) || c == '-' || c == '.' || c == '_';
                       });
    return plain ? name : std::string();
}

}  // namespace

ImageSession::ImageSession(FetchLimits limits, const std::string& authorities)
    : limits_(limits), proxy_(ProxyFromEnvironment()) {
    // No cookie jar, cache or HSTS store is added: a session has none of
    // them unless it is given one.
    session_.reset(soup_session_new_with_options(
        "max-conns-per-host", int(limits_.maxConnectionsPerHost), "max-conns",
        int(std::max(limits_.maxConnections, limits_.maxConnectionsPerHost)), "proxy-resolver",
        proxy_.resolver.get(), "user-agent", UserAgent, nullptr));
    // The decoder would ask for gzip, deflate and brotli and inflate them
    // without bound: the pictures are compressed already.
    soup_session_remove_feature_by_type(session_.get(), SOUP_TYPE_CONTENT_DECODER);
    if (!authorities.empty()) {
        GError* error = nullptr;
        GObjectRef<GTlsDatabase> database(g_tls_file_database_new(authorities.c_str(), &error));
        const ErrorRef held(error);
        if (!database) throw std::runtime_error("cannot read " + authorities);
        soup_session_set_tls_database(session_.get(), database.get());
    }
}

ImageSession::~ImageSession() {
    soup_session_abort(session_.get());
}

const std::optional<ProxyLogin>& ImageSession::ProxyLoginFor(const char* scheme) const {
    return g_ascii_strcasecmp(scheme, "https") == 0 ? proxy_.https : proxy_.http;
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
          httpLogin_(owner.session_.ProxyLoginFor("http")),
          httpsLogin_(owner.session_.ProxyLoginFor("https")),
          session_(RefObject(owner.session_.soup())),
          context_(g_main_context_ref_thread_default()),
          cancellable_(g_cancellable_new()) {}

    ~Fetching() { LetGoOfMessage(); }

    void Start() {
        timer_ = Attach(g_timeout_source_new(limits_.timeoutMs), &Fetching::OnTimeout, this,
                        context_.get());
        const UriRef uri(g_uri_parse(url_.c_str(), HttpUriFlags, nullptr));
        if (uri && IsHttp(uri.get())) {
            Send(uri.get());
        } else {
            // Failing here would run `done` inside Fetch, before the caller
            // is ready for it.
            pending_ = Attach(g_idle_source_new(), &Fetching::OnNotHttp, this, context_.get());
        }
    }

    /// Ends without an outcome, for Cancel().
    void Detach() {
        // With owner_ cleared, End skips Forget, which would look for an entry that Cancel has
        // already taken off the list.
        owner_ = nullptr;
        End(nullptr);
    }

  private:
    using Step = void (Fetching::*)();

    void Send(GUri* uri) {
        LetGoOfMessage();
        body_.reset();
        certificateFlags_ = GTlsCertificateFlags(0);
        message_.reset(soup_message_new_from_uri(SOUP_METHOD_GET, uri));
        g_signal_connect_swapped(message_.get(), "wrote-body", G_CALLBACK(&Fetching::OnWritten),
                                 this);
        // Redirects are followed here, so that their count and their
        // addresses are checked.
        soup_message_add_flags(message_.get(), SOUP_MESSAGE_NO_REDIRECT);
        SoupMessageHeaders* headers = soup_message_get_request_headers(message_.get());
        soup_message_headers_replace(headers, "Accept",
                                     "image/png,image/gif,image/jpeg;q=0.9,*/*;q=0.5");
        soup_message_headers_replace(headers, "Accept-Encoding", "identity");
        // A refresh must show what the service says now, whatever a cache
        // on the way holds (Pragma for the HTTP/1.0 ones).
        soup_message_headers_replace(headers, "Cache-Control", "no-cache");
        soup_message_headers_replace(headers, "Pragma", "no-cache");
        g_signal_connect(message_.get(), "accept-certificate", G_CALLBACK(&Fetching::OnCertificate),
                         this);
        g_signal_connect(message_.get(), "authenticate", G_CALLBACK(&Fetching::OnAuthenticate),
                         this);
        soup_session_send_async(session_.get(), message_.get(), G_PRIORITY_DEFAULT,
                                cancellable_.get(), &Fetching::OnSent,
                                new std::shared_ptr<Fetching>(shared_from_this()));
    }

    // The handlers point at this object, which may go before libsoup lets
    // go of its message.
    void LetGoOfMessage() {
        if (message_) g_signal_handlers_disconnect_by_data(message_.get(), this);
        message_.reset();
    }

    // Notes what was wrong with the certificate and refuses it.
    static gboolean OnCertificate(SoupMessage*, GTlsCertificate*, GTlsCertificateFlags flags,
                                  gpointer self) {
        static_cast<Fetching*>(self)->certificateFlags_ = flags;
        return FALSE;
    }

    // A proxy's 407 is answered once, with the login its address carried;
    // a service's 401 is not answered at all.
    static gboolean OnAuthenticate(SoupMessage* message, SoupAuth* auth, gboolean retrying,
                                   gpointer data) {
        auto* self = static_cast<Fetching*>(data);
        if (!soup_auth_is_for_proxy(auth) || retrying) return FALSE;
        const char* scheme = g_uri_get_scheme(soup_message_get_uri(message));
        const auto& login =
            g_ascii_strcasecmp(scheme, "https") == 0 ? self->httpsLogin_ : self->httpLogin_;
        if (!login) return FALSE;
        soup_auth_authenticate(auth, login->user.c_str(), login->password.c_str());
        return TRUE;
    }

    static void OnWritten(Fetching* self) {
        if (!self->ended_ && self->owner_) self->owner_->Wrote();
    }

    static void OnSent(GObject* session, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<Fetching>> self(
            static_cast<std::shared_ptr<Fetching>*>(data));
        GError* error = nullptr;
        GObjectRef<GInputStream> body(
            soup_session_send_finish(SOUP_SESSION(session), result, &error));
        const ErrorRef held(error);
        (*self)->Sent(std::move(body), error);
    }

    void Sent(GObjectRef<GInputStream> body, const GError* error) {
        if (ended_) return;
        if (!body) {
            return Fail(
                ErrorOutcome(error, soup_message_get_uri(message_.get()), certificateFlags_));
        }
        body_ = std::move(body);
        const unsigned status = soup_message_get_status(message_.get());
        const char* location = soup_message_headers_get_one(
            soup_message_get_response_headers(message_.get()), "Location");
        if (IsRedirect(status) && location) {
            location_ = location;
            return Drain(&Fetching::Redirect);
        }
        if (!SOUP_STATUS_IS_SUCCESSFUL(status)) {
            reason_ = StatusOutcome(status);
            return Drain(&Fetching::FailWithReason);
        }
        if (const auto encoding = ContentEncoding(message_.get())) {
            // Unread: letting the body go closes its connection.
            return Fail(FetchOutcome::Failure(FetchFailure::EncodedBody, 0, *encoding));
        }
        decoder_ = std::make_unique<ImageDecoder>(limits_.decode);
        Read();
    }

    // Reads a body that is not a picture to its end, so that its connection
    // can be kept, then takes `next`. A body past the cap is let go (and its
    // connection with it).
    void Drain(Step next) {
        drained_ = 0;
        afterDrain_ = next;
        Read();
    }

    void Redirect() {
        if (++redirects_ > limits_.maxRedirects) {
            return Fail(FetchOutcome::Failure(FetchFailure::TooManyRedirects));
        }
        const UriRef target(g_uri_parse_relative(soup_message_get_uri(message_.get()),
                                                 location_.c_str(), HttpUriFlags, nullptr));
        if (!target || !IsHttp(target.get())) {
            return Fail(FetchOutcome::Failure(FetchFailure::RedirectNotHttp));
        }
        Send(target.get());
    }

    void FailWithReason() { Fail(reason_); }

    void Read() {
        if (buffer_.empty()) buffer_.resize(ReadSize);
        g_input_stream_read_async(body_.get(), buffer_.data(), buffer_.size(), G_PRIORITY_DEFAULT,
                                  cancellable_.get(), &Fetching::OnRead,
                                  new std::shared_ptr<Fetching>(shared_from_this()));
    }

    static void OnRead(GObject* stream, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<Fetching>> self(
            static_cast<std::shared_ptr<Fetching>*>(data));
        GError* error = nullptr;
        const gssize read = g_input_stream_read_finish(G_INPUT_STREAM(stream), result, &error);
        const ErrorRef held(error);
        (*self)->Got(read, error);
    }

    void Got(gssize read, const GError* error) {
        if (ended_) return;
        if (!decoder_) return Drained(read);
        if (read < 0) {
            return Fail(
                ErrorOutcome(error, soup_message_get_uri(message_.get()), certificateFlags_));
        }
        if (read == 0) {
            ImageOutcome outcome;
            outcome.picture = decoder_->Finish();
            outcome.failure = decoder_->outcome();
            return End(&outcome);
        }
        if (!decoder_->Append(buffer_.data(), std::size_t(read))) return Fail(decoder_->outcome());
        Read();
    }

    // A body read for its connection's sake: a failed read only costs the
    // connection, the answer stands.
    void Drained(gssize read) {
        if (read > 0) drained_ += std::size_t(read);
        if (read > 0 && drained_ <= limits_.decode.maxBodyBytes) return Read();
        body_.reset();
        (this->*afterDrain_)();
    }

    static gboolean OnTimeout(gpointer data) {
        const auto self = static_cast<Fetching*>(data)->shared_from_this();
        self->Fail(FetchOutcome::Failure(FetchFailure::TimedOut));
        return G_SOURCE_REMOVE;
    }

    static gboolean OnNotHttp(gpointer data) {
        const auto self = static_cast<Fetching*>(data)->shared_from_this();
        self->Fail(FetchOutcome::Failure(FetchFailure::NotHttp));
        return G_SOURCE_REMOVE;
    }

    void Fail(FetchOutcome why) {
        ImageOutcome outcome;
        outcome.failure = std::move(why);
        End(&outcome);
    }

    // Stops everything in flight and, with an outcome, tells the owner.
    // The caller holds a reference, so `done` may destroy the owner.
    void End(const ImageOutcome* outcome) {
        if (ended_) return;
        ended_ = true;
        g_cancellable_cancel(cancellable_.get());
        timer_.reset();
        pending_.reset();
        // Letting a picture's body go before its end closes the connection
        // rather than reading the rest: that is what stops a server that
        // sends too much.
        body_.reset();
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

    ImageRequests* owner_;
    std::string url_;
    Done done_;
    FetchLimits limits_;
    std::optional<ProxyLogin> httpLogin_;
    std::optional<ProxyLogin> httpsLogin_;
    GObjectRef<SoupSession> session_;
    MainContextRef context_;
    GObjectRef<GCancellable> cancellable_;
    AttachedSource timer_;
    AttachedSource pending_;
    GObjectRef<SoupMessage> message_;
    GObjectRef<GInputStream> body_;
    GTlsCertificateFlags certificateFlags_ = GTlsCertificateFlags(0);
    std::vector<unsigned char> buffer_;
    std::unique_ptr<ImageDecoder> decoder_;
    std::string location_;
    FetchOutcome reason_;
    Step afterDrain_ = nullptr;
    std::size_t drained_ = 0;
    unsigned redirects_ = 0;
    bool ended_ = false;
};

ImageRequests::ImageRequests(ImageSession& session) : session_(session) {}

ImageRequests::~ImageRequests() {
    Cancel();
}

void ImageRequests::Fetch(const std::string& url, Done done) {
    auto fetching = std::make_shared<Fetching>(*this, url, std::move(done));
    // Listed before it starts, so that Forget finds the entry whenever the request ends.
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

// The request must still be listed, because erase does not accept the end iterator. End calls this
// once per request, and not at all for a cancelled one.
void ImageRequests::Forget(const Fetching* fetching) {
    fetches_.erase(std::find_if(fetches_.begin(), fetches_.end(),
                                [&](const auto& listed) { return listed.get() == fetching; }));
}

}  // namespace mossbright
