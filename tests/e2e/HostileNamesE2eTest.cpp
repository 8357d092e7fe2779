// Names and identifiers made to break out of the pages: markup that would
// load something, close the image tag or the address, entities, and
// identifiers with "&", "#", ">", quotes and blanks. The real program shows
// them in its real WebKit panes; the only requests that may leave the panes
// are the indicator addresses with the identifiers percent-encoded.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "e2e/HostileContacts.h"
#include "e2e/InstallProgram.h"
#include "pages/IndicatorHosts.h"
#include "roster/Roster.h"
#include "roster/SettingsFile.h"
#include "support/ProgramProcess.h"
#include "support/TestFiles.h"
#include "support/session/IndicatorServer.h"
#include "support/session/XWindows.h"

namespace mossbright::test {
namespace {

using namespace std::chrono_literals;

/// `text` as a query value, written here apart from the program's encoder:
/// every byte but A-Z a-z 0-9 "-" "." "_" "~" as "%XX".
std::string Encoded(const std::string& text) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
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

std::string ImageAddress(const Contact& c) {
    switch (c.network) {
        case ICQ:
            return std::string("http://") + ICQIndicatorHost +
                   "/scripts/online.dll?icq=" + Encoded(c.id) + "&img=5";
        case Yahoo:
            return std::string("http://") + YahooIndicatorHost + "/online?u=" + Encoded(c.id) +
                   "&m=g&t=0";
        case Odigo:
            return std::string("http://") + OdigoIndicatorHost +
                   "/share/servlets/isOnline?userId=" + Encoded(c.id) +
                   "&pId=odigo_japan&design=1&tool=indicator";
    }
    return {};
}

TEST(HostileNamesE2eTest, PanesRequestOnlyTheIndicatorAddresses) {
    ScratchDir programDir;
    ScratchDir runtime;
    IndicatorServer proxy;
    IndicatorServer leak;
    XDisplay x;

    const std::vector<Contact> contacts =
        HostileContacts("http://127.0.0.1:" + std::to_string(leak.port()));
    ClearRoster();
    for (const Contact& c : contacts) ASSERT_TRUE(AddContact(c.network, c.id, c.name));
    ASSERT_TRUE(SaveSettingsIn(programDir.path()).ok());
    ClearRoster();
    std::vector<std::string> expected;
    for (const Contact& c : contacts) expected.push_back(ImageAddress(c));

    ProgramProcess program(InstallProgram(programDir.path()), {{"XDG_RUNTIME_DIR", runtime.path()},
                                                               {"http_proxy", proxy.ProxyUrl()},
                                                               {"no_proxy", std::nullopt},
                                                               {"NO_PROXY", std::nullopt}});
    ASSERT_NE(x.WaitForWindow("Mossbright", program.pid(), 20s), 0u) << "no main window";
    EXPECT_TRUE(proxy.WaitForEach(expected, 1, 20s))
        << "requests: " << testing::PrintToString(proxy.Requests());
    // Anything a name could have started loading has had time to arrive.
    EXPECT_FALSE(leak.WaitFor([](const auto& requests) { return !requests.empty(); }, 3s))
        << "the leak server was reached: " << testing::PrintToString(leak.Requests());

    const std::set<std::string> allowed(expected.begin(), expected.end());
    for (const std::string& uri : proxy.Requests()) {
        EXPECT_TRUE(allowed.count(uri)) << "a request beyond the indicator addresses: " << uri;
    }
    EXPECT_TRUE(program.Running());
}

}  // namespace
}  // namespace mossbright::test
