#pragma once

#include <string>

namespace mossbright {

/// Hands an address ("mailto:..." or "http://...") to whatever application
/// the desktop uses for it. The windows reach the outside world only through
/// this interface, so a test can record the addresses instead of starting a
/// mail program or a browser.
class Opener {
  public:
    virtual ~Opener() = default;

    /// Asks the desktop to open `uri` and returns as soon as the request has
    /// been handed over; the application it starts runs on its own. Returns
    /// false when nothing could take the address. Callers are free to ignore
    /// the result: a failed open shows nothing.
    virtual bool Open(const std::string& uri) = 0;
};

/// Opens addresses with the desktop's default handler for their scheme,
/// through GIO. The address is passed as one argument to the handler's
/// launcher; it never passes through a shell command line.
class DesktopOpener : public Opener {
  public:
    bool Open(const std::string& uri) override;
};

}  // namespace mossbright
