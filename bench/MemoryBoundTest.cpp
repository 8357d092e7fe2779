// A hostile indicator service: every answer is 50 MB. Refresh after refresh,
// the panes' helper processes stay within WebKit's memory bounds (checked
// once WebKit has had one look at its size after each refresh), a web
// process that WebKit ends for its size comes back, and afterwards the panes
// load their pages again. A benchmark, not a unit test: ./test.sh runs it
// once with a few refreshes; MOSSBRIGHT_MEMORY_REFRESHES sets how many.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "PageMap.h"
#include "e2e/InstallProgram.h"
#include "platform/gtk/MemoryBounds.h"
#include "roster/Roster.h"
#include "roster/SettingsFile.h"
#include "support/ProgramProcess.h"
#include "support/TestFiles.h"
#include "support/session/IndicatorServer.h"
#include "support/session/XWindows.h"

namespace mossbright::test {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t AnswerBytes = 50u << 20;

int Refreshes() {
    const char* value = std::getenv("MOSSBRIGHT_MEMORY_REFRESHES");
    return value ? std::max(1, std::atoi(value)) : 20;
}

int Contacts() {
    const char* value = std::getenv("MOSSBRIGHT_MEMORY_CONTACTS");
    return value ? std::clamp(std::atoi(value), 1, SlotCount) : 10;
}

/// `contacts` made-up contacts on each network.
void FillRoster(int contacts) {
    ClearRoster();
    for (Network n : AllNetworks) {
        for (int i = 0; i < contacts; ++i) {
            AddContact(n, std::to_string(1000 * (n + 1) + i), "連絡先 " + std::to_string(i + 1));
        }
    }
}

/// The pages of the program's helpers that the program itself does not map
/// (MB): the tree's distinct pages less the program's own.
double HelpersMb(const ProgramProcess& program) {
    std::vector<pid_t> tree = {program.pid()};
    for (const ProcessInfo& p : program.Descendants()) tree.push_back(p.pid);
    return bench::MeasureMemory(tree).distinct_mb -
           bench::MeasureMemory({program.pid()}).distinct_mb;
}

std::set<pid_t> WebProcesses(const ProgramProcess& program) {
    std::set<pid_t> pids;
    for (const ProcessInfo& p : program.Descendants()) {
        if (p.name.rfind("WebKitWebProc", 0) == 0) pids.insert(p.pid);
    }
    return pids;
}

TEST(MemoryBoundTest, HugeAnswersStayWithinTheBoundAndThePanesComeBack) {
    ScratchDir programDir;
    ScratchDir runtime;
    IndicatorServer server;
    XDisplay x;
    const int contacts = Contacts();
    FillRoster(contacts);
    ASSERT_TRUE(SaveSettingsIn(programDir.path()).ok());
    ClearRoster();
    const std::size_t images = 3u * static_cast<std::size_t>(contacts);
    server.SetAnswerPadding(AnswerBytes);

    ProgramProcess program(InstallProgram(programDir.path()), {{"XDG_RUNTIME_DIR", runtime.path()},
                                                               {"http_proxy", server.ProxyUrl()},
                                                               {"no_proxy", std::nullopt},
                                                               {"NO_PROXY", std::nullopt}});
    const unsigned long window = x.WaitForWindow("Mossbright", program.pid(), 20s);
    ASSERT_NE(window, 0u) << "no main window";
    ASSERT_TRUE(server.WaitFor([&](const auto& r) { return r.size() >= images; }, 60s));

    // Each helper is bounded on its own. The panes share one web process,
    // but after WebKit ends it each pane may come back in a process of its
    // own, so the bound counts the web processes there are.
    auto bound = [&] {
        return NetworkProcessLimitMb + WebProcessLimitMb * double(WebProcesses(program).size());
    };
    // One look by WebKit at each process's size, and time to act on it, on
    // a loaded machine.
    const auto settle = std::chrono::seconds(2 * MemoryPollSeconds + 2);
    std::set<pid_t> seen = WebProcesses(program);
    double highest = 0;
    const int refreshes = Refreshes();
    for (int round = 1; round <= refreshes; ++round) {
        SCOPED_TRACE("refresh " + std::to_string(round));
        const std::size_t before = server.Requests().size();
        x.Type(window, {{"v", true}, {"r"}});
        ASSERT_TRUE(
            server.WaitFor([&](const auto& r) { return r.size() >= before + images; }, 60s));
        double helpers = HelpersMb(program);
        const auto deadline = std::chrono::steady_clock::now() + settle;
        while (helpers > bound() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(200ms);
            helpers = HelpersMb(program);
        }
        highest = std::max(highest, helpers);
        const std::set<pid_t> now = WebProcesses(program);
        std::printf(
            "refresh %d: helpers %.0f MB beyond the program's own pages, %zu web "
            "process(es), bound %.0f MB\n",
            round, helpers, now.size(), bound());
        ASSERT_FALSE(std::isnan(helpers)) << "pagemap frame numbers need root";
        EXPECT_LE(helpers, bound());
        seen.insert(now.begin(), now.end());
    }
    std::printf("highest: %.0f MB; web processes seen: %zu\n", highest, seen.size());

    // Every pane still loads its page, in whatever web process now serves it.
    const std::size_t before = server.Requests().size();
    x.Type(window, {{"v", true}, {"r"}});
    EXPECT_TRUE(server.WaitFor([&](const auto& r) { return r.size() >= before + images; }, 60s));
    EXPECT_FALSE(WebProcesses(program).empty());
    EXPECT_EQ(program.WaitForExit(0ms), std::nullopt) << "the program itself ended";
}

}  // namespace
}  // namespace mossbright::test
