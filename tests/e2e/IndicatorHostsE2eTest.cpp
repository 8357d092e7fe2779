// The indicator hosts from the user's key file, in the real program: the
// panes ask the hosts the file names for the images, a value the file holds
// wrongly is named on standard error with its file and line and leaves that
// network on its built-in host.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include "e2e/ProgramUnderTest.h"
#include "pages/IndicatorHosts.h"

namespace mossbright::test {
namespace {

using namespace std::chrono_literals;

TEST(IndicatorHostsE2eTest, ThePanesAskTheHostsOfTheKeyFile) {
    ProgramUnderTest setup;
    ASSERT_TRUE(setup.Install({{ICQ, "101", "Taro"}, {Yahoo, "yamada_t", "山田"},
                               {Odigo, "303", "Jiro"}}));
    ScratchDir config;
    ASSERT_EQ(mkdir(config.file("mossbright").c_str(), 0700), 0);
    const std::string keyFile = config.file("mossbright/indicators.conf");
    WriteFile(keyFile,
              "# Services that still answer\n"
              "[Indicator hosts]\n"
              "ICQ=status.example.test:8080\n"
              "Yahoo=[2001:db8::7]:8080\n"
              "Odigo=status.example.test/x\n");
    const std::vector<std::string> images = {
        "http://status.example.test:8080/scripts/online.dll?icq=101&img=5",
        "http://[2001:db8::7]:8080/online?u=yamada_t&m=g&t=0",
        std::string("http://") + OdigoIndicatorHost +
            "/share/servlets/isOnline?userId=303&pId=odigo_japan&design=1&tool=indicator",
    };
    const std::string log = setup.programDir().file("log.txt");
    ProgramProcess program(setup.executable(),
                           setup.ProgramEnvironment({{"XDG_CONFIG_HOME", config.path()}}), {},
                           log);

    IndicatorServer& server = setup.server();
    EXPECT_TRUE(server.WaitForEach(images, 1, 30s))
        << "images requested: " << testing::PrintToString(server.Requests());
    // Nothing went to the hosts the file replaced.
    for (const std::string& request : server.Requests()) {
        EXPECT_EQ(request.find(ICQIndicatorHost), std::string::npos) << request;
        EXPECT_EQ(request.find(YahooIndicatorHost), std::string::npos) << request;
    }
    EXPECT_NE(ReadFile(log).find("mossbright: " + keyFile +
                                 ":5: Odigo=\"status.example.test/x\" refused: "),
              std::string::npos)
        << ReadFile(log);

    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(10s), std::optional<int>(0));
}

}  // namespace
}  // namespace mossbright::test
