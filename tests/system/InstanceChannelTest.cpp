#include "platform/system/InstanceChannel.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "support/TestFiles.h"

namespace mossbright {
namespace {

using test::ScratchDir;

TEST(InstanceChannelTest, RequestsTravelWhole) {
    const PresentRequest cases[] = {
        {},
        {"launcher-1-host-mossbright-0_TIME1234", ""},
        {"", "a1b2c3-token"},
        {"id_TIME5", "token"},
    };
    for (const PresentRequest& request : cases) {
        SCOPED_TRACE(request.startupId + " / " + request.activationToken);
        EXPECT_EQ(DecodePresentRequest(EncodePresentRequest(request)), request);
    }
}

TEST(InstanceChannelTest, OnlyWellFormedRequestsAreRead) {
    const std::string tooLong(300, 'x');
    const char* const refused[] = {
        "",
        "present",
        "hello\n",
        "present\nstartup-id=\n",
        "present\nstartup-id=a b\n",
        "present\nstartup-id=a\nstartup-id=b\n",
        "present\nwindow=1\n",
        "present\nstartup-id=a",
    };
    for (const char* bytes : refused) {
        EXPECT_EQ(DecodePresentRequest(bytes), std::nullopt) << testing::PrintToString(bytes);
    }
    EXPECT_EQ(DecodePresentRequest("present\nstartup-id=" + tooLong + "\n"), std::nullopt);
    EXPECT_EQ(DecodePresentRequest("present\n" + std::string(PresentRequestMaxBytes, '\n')),
              std::nullopt);
    // A value that cannot travel is left out rather than sent broken.
    EXPECT_EQ(EncodePresentRequest({"with blank", tooLong}), "present\n");
}

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

/// Runs the default main context until `done` or until `timeout` has passed;
/// returns `done()`.
bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!done() && Clock::now() < deadline) {
        if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(1ms);
    }
    return done();
}

/// The requests `channel` hands over while it is watched by the object.
class Receiver {
  public:
    explicit Receiver(InstanceChannel& channel) : channel_(channel) {
        channel_.Watch([this](const PresentRequest& request) { requests_.push_back(request); });
    }
    ~Receiver() { channel_.Watch(nullptr); }

    /// Runs the main loop until a request has come, for at most `timeout`;
    /// the first request not taken yet, or std::nullopt.
    std::optional<PresentRequest> Next(std::chrono::milliseconds timeout = 5s) {
        RunUntil([&] { return !requests_.empty(); }, timeout);
        if (requests_.empty()) return std::nullopt;
        PresentRequest request = requests_.front();
        requests_.erase(requests_.begin());
        return request;
    }

  private:
    InstanceChannel& channel_;
    std::vector<PresentRequest> requests_;
};

/// Connects to the channel in `dir` and sends `bytes` as a client would,
/// leaving the connection open while the returned descriptor is.
int Connect(const ScratchDir& dir, const std::string& bytes) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = dir.file(InstanceChannelName);
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
    return fd;
}

TEST(InstanceChannelTest, ListeningInstanceReceivesWhatTheSecondStartSends) {
    ScratchDir dir;
    // Left by an instance that crashed.
    test::WriteFile(dir.file(InstanceChannelName), "");
    InstanceChannel channel(dir.path());
    ASSERT_TRUE(channel.listening());
    // Sent before anybody watches: it waits in the socket.
    const PresentRequest early{"id_TIME1", ""};
    EXPECT_TRUE(SendPresentRequest(dir.path(), early));
    Receiver receiver(channel);
    EXPECT_EQ(receiver.Next(), early);
    EXPECT_EQ(receiver.Next(50ms), std::nullopt) << "nothing waits now";

    const PresentRequest request{"id_TIME42", "token"};
    EXPECT_TRUE(SendPresentRequest(dir.path(), request));
    EXPECT_EQ(receiver.Next(), request);
}

// A temporary-file cleaner deleted the directory, socket and all, and the
// directory was made again: the socket comes back under its name, on the
// descriptor the running instance already watches.
TEST(InstanceChannelTest, ASocketDeletedWithItsDirectoryListensAgainOnTheSameDescriptor) {
    ScratchDir root;
    const std::string dir = root.file("mossbright");
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    InstanceChannel channel(dir);
    ASSERT_TRUE(channel.listening());
    const int watched = channel.fd();
    EXPECT_TRUE(channel.Restore()) << "nothing to restore";
    ASSERT_EQ(std::filesystem::remove_all(dir), 2u);
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    EXPECT_FALSE(SendPresentRequest(dir, {})) << "the socket is gone";

    EXPECT_TRUE(channel.Restore());
    EXPECT_EQ(channel.fd(), watched);
    const PresentRequest request{"id_TIME7", ""};
    EXPECT_TRUE(SendPresentRequest(dir, request));
    EXPECT_EQ(Receiver(channel).Next(), request);
}

TEST(InstanceChannelTest, SilentFloodingOrGarbledPeersAreDropped) {
    ScratchDir dir;
    InstanceChannel channel(dir.path());
    ASSERT_TRUE(channel.listening());
    Receiver receiver(channel);
    const std::string cases[] = {
        "present\n",  // sent, but the connection stays open: silent after it
        std::string(PresentRequestMaxBytes + 1, 'x'),
        "present\nstartup-id=ok\ngarbage\n",
    };
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(bytes.substr(0, 40));
        const int fd = Connect(dir, bytes);
        if (&bytes != &cases[0]) shutdown(fd, SHUT_WR);
        EXPECT_TRUE(RunUntil([&] { return channel.connections() == 1; }, 5s)) << "not taken";
        EXPECT_TRUE(RunUntil([&] { return channel.connections() == 0; },
                             std::chrono::milliseconds(2 * InstanceChannelDeadlineMs)))
            << "not dropped";
        EXPECT_EQ(receiver.Next(0ms), std::nullopt);
        close(fd);
    }
    // The channel still serves a second start after them.
    const PresentRequest request{"id_TIME9", ""};
    EXPECT_TRUE(SendPresentRequest(dir.path(), request));
    EXPECT_EQ(receiver.Next(), request);
}

// The socket file goes with Close, as at every end of the program, but only
// while it is the one the channel made.
TEST(InstanceChannelTest, CloseRemovesOnlyTheChannelsOwnSocket) {
    ScratchDir dir;
    const std::string path = dir.file(InstanceChannelName);
    {
        InstanceChannel channel(dir.path());
        ASSERT_TRUE(channel.listening());
        ASSERT_TRUE(test::FileExists(path));
        channel.Close();
        EXPECT_FALSE(test::FileExists(path));
        EXPECT_FALSE(channel.listening());
        EXPECT_FALSE(SendPresentRequest(dir.path(), {}));
    }
    InstanceChannel channel(dir.path());
    ASSERT_TRUE(channel.listening());
    ASSERT_EQ(unlink(path.c_str()), 0);
    test::WriteFile(path, "someone else's");
    channel.Close();
    EXPECT_EQ(test::ReadFile(path), "someone else's");
}

// Out of descriptors with a connection waiting: the socket stays readable,
// and the channel must neither spin on it nor stop listening for good.
TEST(InstanceChannelTest, RunningOutOfDescriptorsPausesTheChannelWithoutSpinning) {
    ScratchDir dir;
    EXPECT_EQ(test::CheckInChild([&]() -> std::string {
                  InstanceChannel channel(dir.path());
                  int received = 0;
                  channel.Watch([&](const PresentRequest&) { ++received; });
                  if (!SendPresentRequest(dir.path(), {})) return "not sent";
                  rlimit saved;
                  getrlimit(RLIMIT_NOFILE, &saved);
                  // The lowest free descriptor is the limit: nothing more opens.
                  const int lowest = dup(0);
                  close(lowest);
                  rlimit none = saved;
                  none.rlim_cur = static_cast<rlim_t>(lowest);
                  if (setrlimit(RLIMIT_NOFILE, &none) != 0) return "no limit";
                  int dispatches = 0;
                  RunUntil(
                      [&] {
                          dispatches += g_main_context_iteration(nullptr, FALSE) ? 1 : 0;
                          return false;
                      },
                      500ms);
                  setrlimit(RLIMIT_NOFILE, &saved);
                  if (received != 0) return "received without a descriptor";
                  // A try every 100 ms, give or take.
                  if (dispatches > 20) return std::to_string(dispatches) + " dispatches in 500 ms";
                  if (!RunUntil([&] { return received == 1; }, 5s)) return "never received";
                  return "";
              }),
              "");
}

TEST(InstanceChannelTest, SecondStartGivesUpAtOnceWithoutListener) {
    ScratchDir dir;
    EXPECT_FALSE(SendPresentRequest(dir.path(), {}));
    test::WriteFile(dir.file(InstanceChannelName), "not a socket");
    EXPECT_FALSE(SendPresentRequest(dir.path(), {}));
    EXPECT_FALSE(SendPresentRequest("", {}));
    EXPECT_FALSE(InstanceChannel("").listening());
    EXPECT_FALSE(InstanceChannel(dir.file(std::string(120, 'd'))).listening()) << "path too long";
}

}  // namespace
}  // namespace mossbright
