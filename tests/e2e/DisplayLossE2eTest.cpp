// The X server goes away under the running program (it crashed, the
// session ended): the pages are deleted before the process ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "e2e/InstallProgram.h"
#include "roster/Roster.h"
#include "roster/SettingsFile.h"
#include "support/ProgramProcess.h"
#include "support/TestFiles.h"
#include "support/session/IndicatorServer.h"

namespace mossbright::test {
namespace {

using namespace std::chrono_literals;

/// An Xvfb of the test's own, to be killed: the one the test runs under
/// stays for the others.
class OwnXServer {
  public:
    OwnXServer() {
        int ends[2];
        if (pipe(ends) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(ends[1], 3);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0",
                   "640x480x24", nullptr);
            _exit(127);
        }
        close(ends[1]);
        char number[16] = {};
        ssize_t got = 0, n;
        while (got < 15 && (n = read(ends[0], number + got, 15 - got)) > 0) {
            got += n;
            if (number[got - 1] == '\n') break;
        }
        close(ends[0]);
        if (got > 1) display_ = ":" + std::string(number, got - 1);
    }
    ~OwnXServer() { Kill(); }

    const std::string& display() const { return display_; }
    void Kill() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

  private:
    pid_t pid_ = -1;
    std::string display_;
};

TEST(DisplayLossE2eTest, PagesAreDeletedWhenTheXServerGoesAway) {
    ScratchDir programDir;
    ScratchDir runtime;
    IndicatorServer server;
    ClearRoster();
    AddContact(ICQ, "101", "Taro");
    ASSERT_TRUE(SaveSettingsIn(programDir.path()).ok());
    const std::string executable = InstallProgram(programDir.path());
    OwnXServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";

    ProgramProcess program(executable, {{"DISPLAY", x.display()},
                                        {"XDG_RUNTIME_DIR", runtime.path()},
                                        {"http_proxy", server.ProxyUrl()},
                                        {"no_proxy", std::nullopt},
                                        {"NO_PROXY", std::nullopt}});
    // The ICQ image is asked for once the window's pane has loaded its page.
    ASSERT_TRUE(server.WaitFor(
        [](const std::vector<std::string>& requests) { return !requests.empty(); }, 20s))
        << "the program did not come up";
    const std::string pages = runtime.file("mossbright/");
    ASSERT_TRUE(FileExists(pages + "icqlist.htm"));

    x.Kill();

    EXPECT_EQ(program.WaitForExit(10s), std::optional<int>(1)) << "ends, as for any lost display";
    for (const char* page : {"icqlist.htm", "yahoolist.htm", "odigolist.htm"}) {
        EXPECT_FALSE(FileExists(pages + page)) << page;
    }
}

}  // namespace
}  // namespace mossbright::test
