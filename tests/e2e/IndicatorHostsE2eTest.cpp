// The indicator hosts from the user's key file, in the real program: the
// panes ask the hosts the file names for the images, a value the file holds
// wrongly is named on standard error with its file and line and leaves that
// network on its built-in host. The file is read once, at start.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <thread>

#include "e2e/ProgramUnderTest.h"
#include "pages/IndicatorHosts.h"
#include "support/session/XWindows.h"

namespace mossbright::test {
namespace {

using namespace std::chrono_literals;

TEST(IndicatorHostsE2eTest, ThePanesAskTheHostsOfTheKeyFile) {
    ProgramUnderTest setup;
    ASSERT_TRUE(
        setup.Install({{ICQ, "101", "Taro"}, {Yahoo, "yamada_t", "山田"}, {Odigo, "303", "Jiro"}}));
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
                           setup.ProgramEnvironment({{"XDG_CONFIG_HOME", config.path()}}), {}, log);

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

// The roster editor's Save rewrites the pages with the hosts of the start,
// not with what the file says by then: a run's pages all agree with the
// hosts --help shows, and the file takes effect at the next start.
TEST(IndicatorHostsE2eTest, TheEditorsRewriteKeepsTheHostsOfTheStart) {
    ProgramUnderTest setup;
    ASSERT_TRUE(setup.Install({{ICQ, "101", "Taro"}}));
    ScratchDir config;
    ASSERT_EQ(mkdir(config.file("mossbright").c_str(), 0700), 0);
    const std::string keyFile = config.file("mossbright/indicators.conf");
    WriteFile(keyFile, "[Indicator hosts]\nICQ=first.example.test\n");
    const std::string first = "http://first.example.test/scripts/online.dll?icq=101&img=5";
    ProgramProcess program(setup.executable(),
                           setup.ProgramEnvironment({{"XDG_CONFIG_HOME", config.path()}}));
    IndicatorServer& server = setup.server();
    XDisplay x;
    const unsigned long window = x.WaitForWindow("Mossbright", program.pid(), 20s);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(server.WaitForEach({first}, 1, 30s))
        << "images requested: " << testing::PrintToString(server.Requests());

    WriteFile(keyFile, "[Indicator hosts]\nICQ=second.example.test\n");
    // 編集 → 追加／削除, then 保存, which has the focus when the editor opens.
    x.Type(window, {{"e", true}, {"Down"}, {"Return"}});
    // The editor is the program's other window (its title is no Latin-1
    // text, which the window lookup reads titles as).
    unsigned long editor = 0;
    for (auto end = std::chrono::steady_clock::now() + 10s;
         editor == 0 && std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(50ms)) {
        for (unsigned long other : x.FindWindows("", program.pid()))
            if (other != window) editor = other;
    }
    ASSERT_NE(editor, 0u);
    x.Type(editor, {{"Return"}});

    EXPECT_TRUE(server.WaitForEach({first}, 2, 10s))
        << "images requested: " << testing::PrintToString(server.Requests());
    for (const std::string& request : server.Requests())
        EXPECT_EQ(request.find("second.example.test"), std::string::npos) << request;
    EXPECT_NE(ReadFile(setup.runtime().file("mossbright/icqlist.htm")).find("first.example.test"),
              std::string::npos);

    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(10s), std::optional<int>(0));
}

}  // namespace
}  // namespace mossbright::test
