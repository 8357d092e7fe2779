// Ten starts at once, in environments where the private directory is
// normal, cannot be made where asked, cannot be made anywhere, or differs
// between the starts (another login, su, ssh), also from program
// directories of their own whose settings files lead to one file: exactly
// one instance runs, because every instance also locks its settings file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "e2e/InstallProgram.h"
#include "e2e/ProgramUnderTest.h"
#include "support/session/XWindows.h"

namespace mossbright::test {
namespace {

using namespace std::chrono_literals;
constexpr int Starts = 10;

TEST(SimultaneousStartsE2eTest, ExactlyOneOfTenSimultaneousStartsSurvives) {
    ProgramUnderTest setup;
    XDisplay x;
    ASSERT_TRUE(setup.Install({{ICQ, "101", "Taro"}}));

    struct Case {
        const char* name;
        /// XDG_RUNTIME_DIR of start `i`, given a runtime directory of its
        /// own and one shared by all.
        std::string (*runtime)(int i, const std::string& own, const std::string& shared);
        /// Whether the fallback TMPDIR is refused too (open to all, not
        /// sticky), so that no start has a private directory at all.
        bool noFallback = false;
        /// Whether each start runs a copy in a program directory of its
        /// own, whose settings file is a link to the installed one.
        bool ownCopy = false;
    };
    const Case cases[] = {
        {"one runtime directory", [](int, const std::string&, const std::string& s) { return s; }},
        {"XDG_RUNTIME_DIR a file",
         [](int, const std::string&, const std::string&) { return std::string("/etc/passwd"); }},
        {"XDG_RUNTIME_DIR missing",
         [](int, const std::string&, const std::string& s) { return s + "/missing"; }},
        {"no private directory anywhere",
         [](int, const std::string&, const std::string&) { return std::string("/etc/passwd"); },
         true},
        {"a runtime directory each",
         [](int, const std::string& own, const std::string&) { return own; }},
        {"a runtime directory and a copy each, one settings file",
         [](int, const std::string& own, const std::string&) { return own; }, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir shared;
        ScratchDir temp;  // the fallback, kept apart from other tests' /tmp
        if (c.noFallback) {
            ASSERT_EQ(chmod(temp.path().c_str(), 0777), 0);
        }
        std::vector<std::unique_ptr<ScratchDir>> own, copies;
        std::vector<std::string> executables;
        std::vector<std::unique_ptr<ProgramProcess>> programs;
        for (int i = 0; i < Starts; ++i) {
            own.push_back(std::make_unique<ScratchDir>());
            if (!c.ownCopy) {
                executables.push_back(setup.executable());
                continue;
            }
            copies.push_back(std::make_unique<ScratchDir>());
            ASSERT_EQ(symlink(setup.programDir().file("mb.inf").c_str(),
                              copies.back()->file("mb.inf").c_str()),
                      0);
            executables.push_back(InstallProgram(copies.back()->path()));
        }
        for (int i = 0; i < Starts; ++i) {
            programs.push_back(std::make_unique<ProgramProcess>(
                executables[i],
                setup.ProgramEnvironment(
                    {{"XDG_RUNTIME_DIR", c.runtime(i, own[i]->path(), shared.path())},
                     {"TMPDIR", temp.path()}})));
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
                // Without a private directory the pages go beside the program.
                if (c.noFallback) {
                    EXPECT_TRUE(FileExists(setup.programDir().file("icqlist.htm")));
                }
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
