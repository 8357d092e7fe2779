#include "platform/system/InstanceChannel.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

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
    EXPECT_EQ(channel.Receive(), std::nullopt) << "nothing waits yet";

    const PresentRequest request{"id_TIME42", "token"};
    EXPECT_TRUE(SendPresentRequest(dir.path(), request));
    EXPECT_EQ(channel.Receive(), request);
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
    EXPECT_EQ(channel.Receive(), request);
}

TEST(InstanceChannelTest, SilentFloodingOrGarbledPeersAreDropped) {
    ScratchDir dir;
    InstanceChannel channel(dir.path());
    ASSERT_TRUE(channel.listening());
    const std::string cases[] = {
        "present\n",  // sent, but the connection stays open: silent after it
        std::string(PresentRequestMaxBytes + 1, 'x'),
        "present\nstartup-id=ok\ngarbage\n",
    };
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(bytes.substr(0, 40));
        const int fd = Connect(dir, bytes);
        if (&bytes != &cases[0]) shutdown(fd, SHUT_WR);
        EXPECT_EQ(channel.Receive(), std::nullopt);
        close(fd);
    }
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
