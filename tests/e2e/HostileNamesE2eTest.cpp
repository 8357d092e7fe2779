// Names and identifiers made to break out of the pages: markup that would
// load something, close the image tag or the address, entities, and
// identifiers with "&", "#", ">", quotes and blanks. The real program shows
// them in its real panes; the only requests that may leave the panes
// are the indicator addresses with the identifiers percent-encoded.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "e2e/HostileContacts.h"
#include "e2e/ProgramUnderTest.h"
#include "support/session/IndicatorServer.h"
#include "support/session/XWindows.h"

namespace mossbright::test {
namespace {

using namespace std::chrono_literals;

TEST(HostileNamesE2eTest, PanesRequestOnlyTheIndicatorAddresses) {
    ProgramUnderTest setup;
    IndicatorServer leak;
    XDisplay x;
    ASSERT_TRUE(setup.Install(HostileContacts("http://127.0.0.1:" + std::to_string(leak.port()))));
    IndicatorServer& proxy = setup.server();
    const std::vector<std::string> expected = setup.ImageAddresses();

    ProgramProcess program = setup.Start();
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
