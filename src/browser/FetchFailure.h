#pragma once

#include <string>

#include "platform/system/Outcome.h"

namespace mossbright {

/// Why a picture could not be shown. The broken mark's tooltip and screen
/// readers are told Describe()'s words; code and tests look at the kind.
enum class FetchFailure {
    Ok,
    HttpStatus,  ///< code: the status
    /// A 304 to a request that asked for no validation: the picture on show,
    /// if any, is still the service's answer. code: 304.
    NotModified,
    /// A proxy's 407 that no login of the environment answered. code: 407.
    ProxyAuthRequired,
    /// A body in a Content-Encoding that was never asked for. subject: the
    /// encoding's name when it is a plain token, else empty.
    EncodedBody,
    CertificateUntrusted,  ///< no authority the system trusts signed it
    CertificateOtherHost,  ///< trusted, but for another host
    CertificateExpired,    ///< trusted and for this host, but out of date
    ConnectionRefused,
    CannotResolve,  ///< subject: the host
    TimedOut,
    Truncated,
    TooLarge,
    NotAnImage,
    TooManyRedirects,
    RedirectNotHttp,
    NotHttp,
    Network,  ///< any other transport error; subject: its text
};

using FetchOutcome = Outcome<FetchFailure>;

/// A few words of English: "HTTP 404 Not Found", "HTTP 304 Not Modified",
/// "HTTP 407 Proxy Authentication Required", "connection refused", "cannot
/// resolve host NAME", "timed out", "truncated", "too large", "not an image",
/// "encoded as NAME", "too many redirects", "redirect to a non-HTTP address",
/// "not an HTTP address", "certificate not trusted", "certificate for another
/// host", "certificate expired".
std::string Describe(const FetchOutcome& outcome);

}  // namespace mossbright
