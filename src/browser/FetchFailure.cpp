#include "browser/FetchFailure.h"

#include <libsoup/soup.h>

namespace mossbright {

std::string Describe(const FetchOutcome& outcome) {
    switch (outcome.kind()) {
        case FetchFailure::Ok:
            return {};
        case FetchFailure::HttpStatus:
        case FetchFailure::NotModified:
        case FetchFailure::ProxyAuthRequired: {
            // The standard English reason: the server's own phrase is
            // whatever it chose to send.
            std::string text = "HTTP " + std::to_string(outcome.code());
            const char* phrase = soup_status_get_phrase(unsigned(outcome.code()));
            if (phrase && g_strcmp0(phrase, "Unknown Error") != 0)
                text += std::string(" ") + phrase;
            return text;
        }
        case FetchFailure::ConnectionRefused:
            return "connection refused";
        case FetchFailure::CannotResolve:
            return "cannot resolve host " + outcome.subject();
        case FetchFailure::TimedOut:
            return "timed out";
        case FetchFailure::Truncated:
            return "truncated";
        case FetchFailure::TooLarge:
            return "too large";
        case FetchFailure::NotAnImage:
            return "not an image";
        case FetchFailure::EncodedBody:
            return outcome.subject().empty() ? "encoded body" : "encoded as " + outcome.subject();
        case FetchFailure::CertificateUntrusted:
            return "certificate not trusted";
        case FetchFailure::CertificateOtherHost:
            return "certificate for another host";
        case FetchFailure::CertificateExpired:
            return "certificate expired";
        case FetchFailure::TooManyRedirects:
            return "too many redirects";
        case FetchFailure::RedirectNotHttp:
            return "redirect to a non-HTTP address";
        case FetchFailure::NotHttp:
            return "not an HTTP address";
        case FetchFailure::Network:
            return outcome.subject();
    }
    return {};
}

}  // namespace mossbright
