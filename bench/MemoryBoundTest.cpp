// A hostile indicator service: every answer is a GIF followed by 50 MB of
// filler, to as many contacts as a roster holds. Refresh after refresh, the
// program stays one process, every pane asks the service again for each of
// its images, and the process's resident memory at its peak stays within
// 20 MB of what it was after the first load (the panes' fetching stops at
// its body cap instead of holding what the service sends) and stops growing
// after the first refreshes. A benchmark, not a unit test: ./test.sh runs it
// with a few refreshes; MOSSBRIGHT_MEMORY_REFRESHES sets how many.
#include <gtest/gtest.h>

#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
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

constexpr std::size_t AnswerBytes = 50u << 20;
constexpr double GrowthLimitMb = 20;
/// What the second half of the refreshes may add: malloc's own ups and
/// downs, far below a leak of a few kB per picture.
constexpr double StillGrowingMb = 1;

int Refreshes() {
    const char* value = std::getenv("MOSSBRIGHT_MEMORY_REFRESHES");
    return value ? std::max(1, std::atoi(value)) : 20;
}

/// Every slot of every network taken, as a settings file can hold them (an
/// addition in the editor stops one short of the last slot).
void FillRoster() {
    ClearRoster();
    for (Network n : AllNetworks) {
        for (int i = 0; i < SlotCount; ++i) {
            Roster[n].Num[i] = std::to_string(1000 * (n + 1) + i);
            Roster[n].Name[i] = "連絡先 " + std::to_string(i + 1);
        }
        Roster[n].Count = SlotCount;
    }
}

/// A "VmRSS:" or "VmHWM:" line of /proc/PID/status, in MB; -1 when absent.
double StatusMb(pid_t pid, const std::string& key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(key + ":", 0) == 0) return std::atof(line.c_str() + key.size() + 1) / 1024;
    }
    return -1;
}

/// Sets the process's peak resident size (VmHWM) back to its current one.
bool ResetPeak(pid_t pid) {
    std::ofstream clear("/proc/" + std::to_string(pid) + "/clear_refs");
    clear << "5";
    clear.flush();
    return bool(clear);
}

/// How often each address has been requested.
std::map<std::string, int> Counts(const std::vector<std::string>& requests) {
    std::map<std::string, int> counts;
    for (const std::string& r : requests) ++counts[r];
    return counts;
}

TEST(MemoryBoundTest, HugeAnswersLeaveTheProcessWithinItsBoundRefreshAfterRefresh) {
    ScratchDir programDir;
    ScratchDir runtime;
    IndicatorServer server;
    XDisplay x;
    FillRoster();
    ASSERT_TRUE(SaveSettingsIn(programDir.path()).ok());
    ClearRoster();
    const std::size_t images = 3u * SlotCount;
    server.SetAnswerPadding(AnswerBytes);

    ProgramProcess program(InstallProgram(programDir.path()), {{"XDG_RUNTIME_DIR", runtime.path()},
                                                               {"http_proxy", server.ProxyUrl()},
                                                               {"no_proxy", std::nullopt},
                                                               {"NO_PROXY", std::nullopt}});
    const unsigned long window = x.WaitForWindow("Mossbright", program.pid(), 20s);
    ASSERT_NE(window, 0u) << "no main window";
    ASSERT_TRUE(server.WaitFor([&](const auto& r) { return r.size() >= images; }, 60s));
    // The first load's fetches end at the body cap; give them time to.
    std::this_thread::sleep_for(3s);
    const std::vector<std::string> firstLoad = server.Requests();
    std::vector<std::string> addresses;
    for (const auto& [address, count] : Counts(firstLoad)) addresses.push_back(address);
    ASSERT_EQ(firstLoad.size(), images);
    ASSERT_EQ(addresses.size(), images) << "each contact's picture is asked for once";

    const double start = StatusMb(program.pid(), "VmRSS");
    ASSERT_GT(start, 0);
    ASSERT_TRUE(ResetPeak(program.pid())) << "clear_refs needs Linux 4.0";
    std::printf("after the first load: RSS %.1f MB\n", start);

    const int refreshes = Refreshes();
    std::vector<double> after;  // RSS after each refresh
    for (int round = 1; round <= refreshes; ++round) {
        SCOPED_TRACE("refresh " + std::to_string(round));
        x.Type(window, {{"v", true}, {"r"}});
        ASSERT_TRUE(server.WaitForEach(addresses, round + 1, 60s))
            << "a pane did not ask for all its images again";
        // Let the fetches reach their cap and the panes draw the marks.
        std::this_thread::sleep_for(1s);
        const std::map<std::string, int> counts = Counts(server.Requests());
        EXPECT_EQ(counts.size(), images) << "an address no page holds was asked for";
        for (const std::string& a : addresses) EXPECT_EQ(counts.at(a), round + 1) << a;
        after.push_back(StatusMb(program.pid(), "VmRSS"));
        std::printf("refresh %d: RSS %.1f MB, peak %.1f MB\n", round, after.back(),
                    StatusMb(program.pid(), "VmHWM"));
    }
    const double peak = StatusMb(program.pid(), "VmHWM");
    std::printf("peak since the first load: %.1f MB, %.1f MB above it\n", peak, peak - start);
    EXPECT_LE(peak - start, GrowthLimitMb);
    // Within the bound is not enough if the size still climbs: a little
    // more each refresh would pass twenty refreshes and fail later.
    if (refreshes >= 4) {
        const double late = after.back() - after[refreshes / 2 - 1];
        EXPECT_LE(late, StillGrowingMb)
            << "the second half of the refreshes added " << late << " MB";
    }
    EXPECT_TRUE(program.Descendants().empty()) << "the panes started a process of their own";
    EXPECT_EQ(program.WaitForExit(0ms), std::nullopt) << "the program itself ended";
}

}  // namespace
}  // namespace mossbright::test
