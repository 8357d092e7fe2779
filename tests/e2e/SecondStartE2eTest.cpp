// A second start from a launcher: it ends the launcher's startup
// notification, has the running instance present its window with the
// launcher's timestamp, and ends with status 0 at once, showing nothing,
// whatever the running instance's socket does. From another session of the
// user (another runtime directory) it finds the running copy's socket
// through the settings file's lock file; when it cannot reach it there, it
// says so and ends with status 1.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "e2e/InstallProgram.h"
#include "e2e/XRootWatch.h"
#include "platform/system/InstanceChannel.h"
#include "support/Poll.h"
#include "support/ProgramProcess.h"
#include "support/TestFiles.h"
#include "support/session/IndicatorServer.h"
#include "support/session/XWindows.h"
#include "ui/ProgramInfo.h"

namespace mossbright::test {
namespace {

using namespace std::chrono_literals;

/// A socket of the test's own at `path`, listening (or only bound), never
/// accepting; closed with the object.
class TestSocket {
  public:
    TestSocket(const std::string& path, bool listening) : fd_(socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        if (listening) {
            EXPECT_EQ(listen(fd_, 1), 0);
        }
    }
    ~TestSocket() { close(fd_); }

  private:
    int fd_;
};

class SecondStartE2eTest : public testing::Test {
  protected:
    void SetUp() override { executable_ = InstallProgram(programDir_.path()); }

    Environment ProgramEnvironment() const {
        return {{"XDG_RUNTIME_DIR", runtime_.path()}, {"http_proxy", server_.ProxyUrl()},
                {"no_proxy", std::nullopt},           {"NO_PROXY", std::nullopt},
                {"DESKTOP_STARTUP_ID", std::nullopt}, {"XDG_ACTIVATION_TOKEN", std::nullopt}};
    }

    /// Starts the second instance as a launcher would, with a startup id
    /// carrying the server's time now, in the runtime directory `runtime`
    /// (empty: the first's); checks that it ends with status 0, shows no
    /// window and ends the startup sequence. A start that waited for an
    /// answer from a socket that never gives one would not end.
    void StartSecond(const std::string& name, const std::string& runtime = {}) {
        const std::string id = "launcher-" + name + "-" + std::to_string(getpid()) + "_TIME" +
                               std::to_string(root_.ServerTime());
        Environment environment = ProgramEnvironment();
        environment["DESKTOP_STARTUP_ID"] = id;
        if (!runtime.empty()) environment["XDG_RUNTIME_DIR"] = runtime;
        ProgramProcess second(executable_, environment);
        EXPECT_EQ(second.WaitForExit(10s), std::optional<int>(0));
        EXPECT_TRUE(x_.FindWindows("Mossbright", second.pid()).empty());
        EXPECT_TRUE(root_.WaitForRemove(id, 5s))
            << "messages: " << testing::PrintToString(root_.StartupMessages());
    }

    std::string SocketPath() const { return runtime_.file("mossbright/") + InstanceChannelName; }

    ScratchDir programDir_;
    ScratchDir runtime_;
    std::string executable_;
    IndicatorServer server_;
    XDisplay x_;
    XRootWatch root_;
};

// From this session and from another one (a runtime directory of its own,
// where the running copy's socket is not).
TEST_F(SecondStartE2eTest, PresentsTheRunningWindowAndEndsTheStartupSequence) {
    ProgramProcess first(executable_, ProgramEnvironment());
    const unsigned long window = x_.WaitForWindow("Mossbright", first.pid(), 20s);
    ASSERT_NE(window, 0u);
    EXPECT_EQ(root_.WindowClass(window), ApplicationId);

    ScratchDir otherSession;
    for (const std::string& runtime : {std::string(), otherSession.path()}) {
        SCOPED_TRACE(runtime.empty() ? "this session" : "another session");
        // Another window takes the focus and covers the program's.
        const unsigned long other = root_.TakeFocus();
        ASSERT_EQ(root_.FocusWindow(), other);
        ASSERT_TRUE(root_.OnTopOf(other, window));

        StartSecond(runtime.empty() ? "present" : "present-elsewhere", runtime);
        EXPECT_TRUE(test::PollUntil([&] { return root_.FocusWindow() == window; }, 5s))
            << "the running window did not get the focus";
        EXPECT_TRUE(root_.OnTopOf(window, other)) << "the running window was not raised";
        EXPECT_TRUE(first.Running());
    }
}

// A start from another session that finds no socket where the running copy
// listens says why, on standard error and in a message, and ends with
// status 1.
TEST_F(SecondStartE2eTest, AStartFromAnotherSessionThatCannotReachTheCopySaysWhy) {
    ProgramProcess first(executable_, ProgramEnvironment());
    ASSERT_NE(x_.WaitForWindow("Mossbright", first.pid(), 20s), 0u);
    ASSERT_EQ(unlink(SocketPath().c_str()), 0);
    ScratchDir otherSession, output;
    Environment environment = ProgramEnvironment();
    environment["XDG_RUNTIME_DIR"] = otherSession.path();
    const std::string log = output.file("second.log");
    ProgramProcess second(executable_, environment, {}, log);
    const unsigned long message = x_.WaitForWindow("Mossbright", second.pid(), 20s);
    EXPECT_NE(message, 0u) << "no message window";
    if (message) x_.SendDeleteWindow(message);
    EXPECT_EQ(second.WaitForExit(10s), std::optional<int>(1));
    EXPECT_NE(
        ReadFile(log).find("mossbright: Mossbright already runs on " + programDir_.file("mb.inf") +
                           ", in a session of this user that this start cannot reach; "
                           "not starting\n"),
        std::string::npos)
        << ReadFile(log);
    EXPECT_TRUE(first.Running());
}

// The running instance's socket replaced by one that cannot answer: the
// second start still ends at once and ends the startup sequence.
TEST_F(SecondStartE2eTest, EndsAtOnceWhateverTheSocketDoes) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<TestSocket>(const std::string&)> plant;
    };
    const Case cases[] = {
        {"stale",
         [](const std::string& path) {
             // Bound and closed: the file stays, nobody listens.
             TestSocket(path, false);
             return nullptr;
         }},
        {"silent",
         [](const std::string& path) { return std::make_unique<TestSocket>(path, true); }},
        {"not-a-socket",
         [](const std::string& path) {
             EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
             return nullptr;
         }},
    };
    ProgramProcess first(executable_, ProgramEnvironment());
    ASSERT_NE(x_.WaitForWindow("Mossbright", first.pid(), 20s), 0u);
    ASSERT_TRUE(FileExists(SocketPath()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(unlink(SocketPath().c_str()), 0);
        std::unique_ptr<TestSocket> planted = c.plant(SocketPath());
        StartSecond(c.name);
        EXPECT_TRUE(first.Running());
    }
}

}  // namespace
}  // namespace mossbright::test
