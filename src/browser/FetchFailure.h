#pragma once

#include <string>

#include "platform/system/Outcome.h"

namespace mossbright {

/// Why a picture could not be shown. The broken mark's tooltip and screen
/// readers are told Describe()'s words; code and tests look at the kind.
enum class FetchFailure {
    Ok,
    HttpStatus,  ///< code: the status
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

/// A few words of English: "HTTP 404 Not Found", "connection refused",
/// "cannot resolve host NAME", "timed out", "truncated", "too large", "not an
/// image", "too many redirects", "redirect to a non-HTTP address", "not an
/// HTTP address".
std::string Describe(const FetchOutcome& outcome);

}  // namespace mossbright
