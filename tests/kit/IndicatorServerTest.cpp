// The stand-in for the indicator services that the window, end-to-end and
// screen-reader tests point the program at: what it answers whatever the
// address, and what it records of the requests and the answers.
#include <gio/gio.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "support/CaseNames.h"
#include "support/session/IndicatorServer.h"

namespace mossbright::test {
namespace {

using namespace std::chrono_literals;
using test::PrintTo;
using testing::HasSubstr;

/// Sends `request` to the server itself and returns all it answered, up to
/// the end of the connection (HTTP/1.0 requests: the server closes it).
std::string AskDirectly(const IndicatorServer& server, const std::string& request) {
    GSocketClient* client = g_socket_client_new();
    g_socket_client_set_timeout(client, 5);
    g_socket_client_set_enable_proxy(client, FALSE);
    std::string answer;
    if (GSocketConnection* connection = g_socket_client_connect_to_host(
            client, "127.0.0.1", guint16(server.port()), nullptr, nullptr)) {
        GIOStream* stream = G_IO_STREAM(connection);
        if (g_output_stream_write_all(g_io_stream_get_output_stream(stream), request.data(),
                                      request.size(), nullptr, nullptr, nullptr)) {
            char buffer[64 * 1024];
            gssize got = 0;
            while ((got = g_input_stream_read(g_io_stream_get_input_stream(stream), buffer,
                                              sizeof buffer, nullptr, nullptr)) > 0) {
                answer.append(buffer, std::size_t(got));
            }
        }
        g_object_unref(connection);
    }
    g_object_unref(client);
    return answer;
}

struct PaddingCase {
    const char* title;
    std::size_t padding;
};

class IndicatorServerTest : public testing::TestWithParam<PaddingCase> {};

TEST_P(IndicatorServerTest, EveryAddressGetsTheDotUncachedAndIsRecordedWhole) {
    IndicatorServer server;
    server.SetAnswerPadding(GetParam().padding);
    const std::string origin = "http://127.0.0.1:" + std::to_string(server.port());
    // Proxy form, as the program's browser sends them, and one sent to the
    // server as a host of its own.
    const std::vector<std::string> requests = {
        "GET http://web.icq.com/scripts/online.dll?icq=101&img=5 HTTP/1.0\r\n\r\n",
        "GET http://opi.yahoo.com/online?u=someone&m=g&t=1 HTTP/1.0\r\n\r\n",
        "GET /any/path?x=1 HTTP/1.0\r\n\r\n",
    };
    const std::vector<std::string> addresses = {
        "http://web.icq.com/scripts/online.dll?icq=101&img=5",
        "http://opi.yahoo.com/online?u=someone&m=g&t=1",
        origin + "/any/path?x=1",
    };
    const std::string body = IndicatorServer::Picture() + std::string(GetParam().padding, '\0');

    const std::int64_t before = g_get_monotonic_time();
    for (const std::string& request : requests) {
        const std::string answer = AskDirectly(server, request);
        const std::size_t headEnd = answer.find("\r\n\r\n");
        ASSERT_NE(headEnd, std::string::npos) << request;
        const std::string head = answer.substr(0, headEnd);
        EXPECT_THAT(head, testing::StartsWith("HTTP/1.0 200 OK\r\n")) << request;
        EXPECT_THAT(head, HasSubstr("\r\nContent-Type: image/gif")) << request;
        EXPECT_THAT(head, HasSubstr("\r\nCache-Control: no-cache")) << request;
        EXPECT_THAT(head, HasSubstr("\r\nContent-Length: " + std::to_string(body.size())))
            << request;
        EXPECT_TRUE(answer.compare(headEnd + 4, std::string::npos, body) == 0)
            << request << ": " << answer.size() - headEnd - 4 << " bytes of body";
    }

    EXPECT_EQ(server.Requests(), addresses);
    EXPECT_EQ(server.Count(addresses[0]), 1);
    EXPECT_EQ(server.Count(origin + "/any/path"), 0);
    EXPECT_TRUE(server.WaitForEach(addresses, 1, 0ms));
    EXPECT_FALSE(server.WaitForEach(addresses, 2, 10ms));

    // The server may note the last answer as sent a moment after the client
    // read it.
    for (int tries = 0; server.AnswerTimes().size() < requests.size() && tries < 500; ++tries) {
        std::this_thread::sleep_for(10ms);
    }
    const std::vector<std::int64_t> times = server.AnswerTimes();
    ASSERT_EQ(times.size(), requests.size());
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
    EXPECT_GE(times.front(), before);
    EXPECT_LE(times.back(), g_get_monotonic_time());
}

INSTANTIATE_TEST_SUITE_P(Padding, IndicatorServerTest,
                         testing::Values(PaddingCase{"None", 0},
                                         PaddingCase{"ThreeMegabytes", (3u << 20) + 1}),
                         ByTitle());

}  // namespace
}  // namespace mossbright::test
