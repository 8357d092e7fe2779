/*
 * Prepares an installed program with its settings and checks that it comes up. Install must run
 * before Start and ImageAddresses, since it sets the executable's path and the contacts they use.
 * The started program gets the indicator server as its HTTP proxy, so WaitUntilShown can compare
 * the requests recorded there with the addresses built here.
 */
#include "e2e/ProgramUnderTest.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>

#include "e2e/InstallProgram.h"
#include "pages/IndicatorHosts.h"
#include "roster/Roster.h"
#include "roster/SettingsFile.h"
#include "support/session/XWindows.h"

namespace mossbright::test {
namespace {

/// `text` as a query value: every byte but A-Z a-z 0-9 "-" "." "_" "~" as
/// "%XX".
std::string Encoded(const std::string& text) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, because std::isalnum and the table index need a value from 0 to 255. The byte 0xE9
    // becomes "%E9": its high half 14 picks "E", its low half 9 picks "9".
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += Hex[c >> 4];
            out += Hex[c & 0xF];
        }
    }
    return out;
}

}  // namespace

std::string ImageAddress(const Contact& contact) {
    switch (contact.network) {
        case ICQ:
            return std::string("http://") + ICQIndicatorHost +
                   "/scripts/online.dll?icq=" + Encoded(contact.id) + "&img=5";
        case Yahoo:
            return std::string("http://") + YahooIndicatorHost +
                   "/online?u=" + Encoded(contact.id) + "&m=g&t=0";
        case Odigo:
            return std::string("http://") + OdigoIndicatorHost +
                   "/share/servlets/isOnline?userId=" + Encoded(contact.id) +
                   "&pId=odigo_japan&design=1&tool=indicator";
    }
    return {};
}

bool ProgramUnderTest::Install(const std::vector<Contact>& contacts) {
    contacts_ = contacts;
    ClearRoster();
    bool added = true;
    // AddContact stands before the &&, so the remaining contacts are still added after one fails.
    for (const Contact& c : contacts) added = AddContact(c.network, c.id, c.name) && added;
    const bool saved = added && SaveSettingsIn(programDir_.path()).ok();
    // The roster is shared state outside this object; contacts_ keeps the test's own copy for
    // ImageAddresses.
    ClearRoster();
    executable_ = InstallProgram(programDir_.path());
    return saved;
}

Environment ProgramUnderTest::ProgramEnvironment(const Environment& changes) const {
    Environment environment = {{"XDG_RUNTIME_DIR", runtime_.path()},
                               {"http_proxy", server_.ProxyUrl()},
                               {"no_proxy", std::nullopt},
                               {"NO_PROXY", std::nullopt}};
    // A std::nullopt is stored like a value here, and ProgramProcess then removes that variable
    // from the child's environment.
    for (const auto& [name, value] : changes) environment[name] = value;
    return environment;
}

ProgramProcess ProgramUnderTest::Start(const Environment& changes) const {
    // Built directly in the caller's object, as ProgramProcess cannot be copied and its destructor
    // kills the process.
    return ProgramProcess(executable_, ProgramEnvironment(changes));
}

std::vector<std::string> ProgramUnderTest::ImageAddresses() const {
    std::vector<std::string> addresses;
    for (const Contact& c : contacts_) addresses.push_back(ImageAddress(c));
    return addresses;
}

unsigned long ProgramUnderTest::WaitUntilShown(XDisplay& x, const ProgramProcess& program) {
    constexpr auto timeout = std::chrono::seconds(20);
    // Each of the two waits has the full 20 seconds. A missing window is recorded without stopping
    // the test, so callers must be ready for 0.
    const unsigned long window = x.WaitForWindow("Mossbright", program.pid(), timeout);
    EXPECT_NE(window, 0u) << "no main window";
    EXPECT_TRUE(server_.WaitForEach(ImageAddresses(), 1, timeout))
        << "images requested: " << testing::PrintToString(server_.Requests());
    return window;
}

}  // namespace mossbright::test
