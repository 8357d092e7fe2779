#pragma once

#include <string>
#include <vector>

#include "e2e/Contact.h"
#include "support/ProgramProcess.h"
#include "support/TestFiles.h"
#include "support/session/IndicatorServer.h"

namespace mossbright::test {

class XDisplay;

/// The address of `contact`'s indicator image, as its pane requests it
/// through the proxy: the host, path and query with the identifier
/// percent-encoded (written here apart from the program's encoder).
std::string ImageAddress(const Contact& contact);

/// What every end-to-end test starts from: the program copied into a
/// program directory of its own beside a settings file of the test's
/// contacts, a runtime directory for its pages, and an indicator server that
/// its panes' requests go to.
class ProgramUnderTest {
  public:
    /// Saves `contacts` as the settings file and copies the program beside
    /// it. Returns whether the save worked; the roster is left empty.
    bool Install(const std::vector<Contact>& contacts);

    /// The environment for a start: XDG_RUNTIME_DIR the runtime directory,
    /// http_proxy the indicator server and no proxy exceptions, each
    /// overridden by `changes`, which may add more.
    Environment ProgramEnvironment(const Environment& changes = {}) const;
    /// Starts the program in ProgramEnvironment(changes).
    ProgramProcess Start(const Environment& changes = {}) const;

    /// The image address of every contact installed, in their order.
    std::vector<std::string> ImageAddresses() const;

    /// Waits until `program`'s main window is up on `x` and every image has
    /// been requested at least once; fails the test otherwise. Returns the
    /// window, 0 when there is none.
    unsigned long WaitUntilShown(XDisplay& x, const ProgramProcess& program);

    const std::string& executable() const { return executable_; }
    const ScratchDir& programDir() const { return programDir_; }
    const ScratchDir& runtime() const { return runtime_; }
    IndicatorServer& server() { return server_; }

  private:
    ScratchDir programDir_;
    ScratchDir runtime_;
    IndicatorServer server_;
    std::vector<Contact> contacts_;
    std::string executable_;
};

}  // namespace mossbright::test
