// Ten starts at once, in environments where the private directory is
// normal, cannot be made where asked, or differs between the starts (another
// login, su, ssh): exactly one instance runs, because every instance also
// locks its program directory.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "e2e/InstallProgram.h"
#include "roster/Roster.h"
#include "roster/SettingsFile.h"
#include "support/ProgramProcess.h"
#include "support/TestFiles.h"
#include "support/session/IndicatorServer.h"
#include "support/session/XWindows.h"

namespace mossbright::test {
namespace {

using namespace std::chrono_literals;
constexpr int Starts = 10;

TEST(SimultaneousStartsE2eTest, ExactlyOneOfTenSimultaneousStartsSurvives) {
    ScratchDir programDir;
    IndicatorServer server;
    XDisplay x;
    ClearRoster();
    AddContact(ICQ, "101", "Taro");
    ASSERT_TRUE(SaveSettingsIn(programDir.path()).ok());
    const std::string executable = InstallProgram(programDir.path());

    struct Case {
        const char* name;
        /// XDG_RUNTIME_DIR of start `i`, given a runtime directory of its
        /// own and one shared by all.
        std::string (*runtime)(int i, const std::string& own, const std::string& shared);
    };
    const Case cases[] = {
        {"one runtime directory", [](int, const std::string&, const std::string& s) { return s; }},
        {"XDG_RUNTIME_DIR a file",
         [](int, const std::string&, const std::string&) { return std::string("/etc/passwd"); }},
        {"XDG_RUNTIME_DIR missing",
         [](int, const std::string&, const std::string& s) { return s + "/missing"; }},
        {"a runtime directory each",
         [](int, const std::string& own, const std::string&) { return own; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir shared;
        ScratchDir temp;  // the fallback, kept apart from other tests' /tmp
        std::vector<std::unique_ptr<ScratchDir>> own;
        std::vector<std::unique_ptr<ProgramProcess>> programs;
        for (int i = 0; i < Starts; ++i) own.push_back(std::make_unique<ScratchDir>());
        for (int i = 0; i < Starts; ++i) {
            programs.push_back(std::make_unique<ProgramProcess>(
                executable,
                Environment{{"XDG_RUNTIME_DIR", c.runtime(i, own[i]->path(), shared.path())},
                            {"TMPDIR", temp.path()},
                            {"http_proxy", server.ProxyUrl()},
                            {"no_proxy", std::nullopt},
                            {"NO_PROXY", std::nullopt}}));
        }
        // The losers end at once; wait (with a generous bound) until all
        // but one have, then make sure the last one is the running instance.
        auto running = [&] {
            int count = 0;
            for (auto& p : programs) count += p->Running();
            return count;
        };
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (running() > 1 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(50ms);
        }
        ASSERT_EQ(running(), 1) << "instances left running";
        for (auto& p : programs) {
            if (p->Running()) {
                EXPECT_NE(x.WaitForWindow("Mossbright", p->pid(), 20s), 0u) << "no window";
                EXPECT_TRUE(p->Running());
                p->Signal(SIGTERM);
                EXPECT_EQ(p->WaitForExit(5s), std::optional<int>(0));
            } else {
                EXPECT_EQ(p->WaitForExit(0ms), std::optional<int>(0)) << "a loser must end cleanly";
            }
        }
    }
}

}  // namespace
}  // namespace mossbright::test
