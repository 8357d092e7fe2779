// The image session between the program and a service as the web has them:
// Debian's nginx as the indicator services and squid as the proxy between,
// each with a configuration of the test's own; what they saw is read from
// their logs.
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "TestImages.h"
#include "browser/ImageFetcher.h"
#include "support/MainLoop.h"
#include "support/ScopedEnv.h"
#include "support/TestFiles.h"
#include "support/http/NginxServer.h"
#include "support/http/SquidProxy.h"
#include "support/http/TestCertificates.h"
#include "support/http/TestHttpServer.h"

namespace mossbright {
namespace {

using namespace std::chrono_literals;
using test::NginxServer;
using test::ScopedEnv;
using test::SquidProxy;

// What the three panes ask of their services in one load: 51 pictures
// each, all at once.
constexpr int Panes = 3;
constexpr int Contacts = 51;

// Cacheable for an hour, as indicator services answer; `/r/` redirects to
// the picture and `/gone/` is a 404, each with nginx's own small page as
// the body.
constexpr char Locations[] = R"(
        location /p/ { add_header Cache-Control "max-age=3600"; }
        location /r/ { return 302 /p/dot.gif?$args; }
        location /gone/ { return 404; }
)";

// Fetches every address at once, `Panes` requests objects sharing the
// session as the panes do, and runs the main loop until all are answered.
// Returns the texts of the failures, by address ("" for a picture shown).
std::vector<std::string> Load(ImageSession& session, const std::vector<std::string>& urls) {
    std::vector<std::unique_ptr<ImageRequests>> panes;
    for (int pane = 0; pane < Panes; ++pane) {
        panes.push_back(std::make_unique<ImageRequests>(session));
    }
    std::vector<std::string> shown(urls.size(), "(no answer)");
    std::size_t answered = 0;
    for (std::size_t i = 0; i < urls.size(); ++i) {
        panes[i % Panes]->Fetch(urls[i], [&, i](const std::string&, const ImageOutcome& outcome) {
            shown[i] = outcome.picture ? "" : outcome.failure.Text();
            ++answered;
        });
    }
    test::RunMainLoopUntil([&] { return answered == urls.size(); }, 60s);
    return shown;
}

std::vector<std::string> Pictures(const NginxServer& nginx, const std::string& path) {
    std::vector<std::string> urls;
    for (int pane = 0; pane < Panes; ++pane) {
        for (int contact = 0; contact < Contacts; ++contact) {
            urls.push_back(
                nginx.Url(path + "?" + std::to_string(pane) + "-" + std::to_string(contact)));
        }
    }
    return urls;
}

int Shown(const std::vector<std::string>& outcomes) {
    return int(std::count(outcomes.begin(), outcomes.end(), ""));
}

class ImageFetcherRealServersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(nginx_.started());
        ASSERT_EQ(g_mkdir_with_parents((nginx_.root() + "/p").c_str(), 0755), 0);
        test::WriteFile(nginx_.root() + "/p/dot.gif", test::Gif(14, 14, 1));
    }

    // The hosts of the services are reached through the proxy alone.
    ScopedEnv noProxy_{"no_proxy", std::nullopt};
    ScopedEnv noProxyCapitals_{"NO_PROXY", std::nullopt};
    NginxServer nginx_{Locations};
};

TEST_F(ImageFetcherRealServersTest, ARefreshThroughACachingProxyReachesTheService) {
    SquidProxy squid;
    ASSERT_TRUE(squid.started());
    const ScopedEnv proxy("http_proxy", squid.Url());
    ImageSession session;
    const auto urls = Pictures(nginx_, "/p/dot.gif");
    // The load, then the refresh.
    for (int round = 0; round < 2; ++round) EXPECT_EQ(Shown(Load(session, urls)), Panes * Contacts);

    EXPECT_TRUE(squid.WaitForRequests(2 * urls.size(), 10s));
    int hits = 0;
    for (const std::string& line : squid.AccessLog()) hits += line.find("_HIT/") != line.npos;
    EXPECT_EQ(hits, 0) << "squid answered from its cache";
    // Every request of the refresh reached the service, and said who asks.
    EXPECT_TRUE(nginx_.WaitForRequests(2 * urls.size(), 10s));
    const auto logged = nginx_.AccessLog();
    EXPECT_EQ(logged.size(), 2 * urls.size());
    for (const auto& request : logged) {
        EXPECT_EQ(request.userAgent, std::string("Mossbright/") + CONFIGURED_VERSION);
        EXPECT_EQ(request.cacheControl, "no-cache");
    }
}

TEST_F(ImageFetcherRealServersTest, AProxyThatAsksForALoginGetsTheOneInItsAddress) {
    NginxServer services(Locations, Panes);
    ASSERT_TRUE(services.started());
    ASSERT_EQ(g_mkdir_with_parents((services.root() + "/p").c_str(), 0755), 0);
    test::WriteFile(services.root() + "/p/dot.gif", test::Gif(14, 14, 1));
    SquidProxy squid(SquidProxy::Login{"viewer", "s@c:ret"});
    ASSERT_TRUE(squid.started());
    const ScopedEnv proxy(
        "http_proxy", "http://viewer:s%40c%3Aret@127.0.0.1:" + std::to_string(squid.port()) + "/");
    ImageSession session;
    // One host a pane, as the three networks' services are.
    std::vector<std::string> urls;
    for (int contact = 0; contact < Contacts; ++contact) {
        for (int pane = 0; pane < Panes; ++pane) {
            urls.push_back(services.Url("/p/dot.gif?" + std::to_string(contact), pane));
        }
    }
    const auto outcomes = Load(session, urls);
    EXPECT_EQ(Shown(outcomes), Panes * Contacts);
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        EXPECT_EQ(outcomes[i], "") << urls[i];
    }
    for (const std::string& line : squid.AccessLog()) {
        EXPECT_EQ(line.find(squid.Url()), std::string::npos) << "asked the proxy for itself";
    }
}

// The https fetches run in a child of their own, which ends without
// LeakSanitizer's scan (that trips over the thread-local storage of
// GnuTLS's threads).
TEST_F(ImageFetcherRealServersTest, AnHttpsProxyThatAsksForALoginGetsTheOneInItsAddress) {
    const test::TestCertificates certificates;
    SquidProxy squid(SquidProxy::Login{"viewer", "s@c:ret"});
    ASSERT_TRUE(squid.started());
    const std::string wrong = test::CheckInChild([&] {
        test::TestHttpServer secure(certificates.Server("good"));
        secure.ServeOthers(test::Answer{200, "image/gif", {}, test::Gif(14, 14, 1)});
        const ScopedEnv proxy(
            "https_proxy", "http://viewer:s%40c%3Aret@127.0.0.1:" + std::to_string(squid.port()));
        ImageSession session({}, certificates.authority());
        std::vector<std::string> urls;
        for (int contact = 0; contact < Contacts; ++contact) {
            urls.push_back(secure.Url("/p/dot.gif?" + std::to_string(contact)));
        }
        std::string wrong;
        const auto outcomes = Load(session, urls);
        for (std::size_t i = 0; i < urls.size(); ++i) {
            if (!outcomes[i].empty()) wrong += urls[i] + ": " + outcomes[i] + "\n";
        }
        return wrong;
    });
    EXPECT_EQ(wrong, "");
    int tunnels = 0;
    for (const std::string& line : squid.AccessLog()) {
        tunnels += line.find("TCP_TUNNEL/200") != std::string::npos;
        EXPECT_EQ(line.find("CONNECT 127.0.0.1:" + std::to_string(squid.port())), std::string::npos)
            << "asked the proxy for itself";
    }
    EXPECT_GT(tunnels, 0) << "not through the proxy";
}

TEST_F(ImageFetcherRealServersTest, AWrongOrMissingLoginIsTheProxysAnswerAndNeverShown) {
    SquidProxy squid(SquidProxy::Login{"viewer", "right"});
    ASSERT_TRUE(squid.started());
    const std::string port = std::to_string(squid.port());
    for (const std::string& address :
         {"http://viewer:wrong-secret@127.0.0.1:" + port, "http://127.0.0.1:" + port}) {
        const ScopedEnv proxy("http_proxy", address);
        ImageSession session;
        const auto outcomes = Load(session, {nginx_.Url("/p/dot.gif")});
        EXPECT_EQ(outcomes[0], "HTTP 407 Proxy Authentication Required") << address;
    }
}

TEST_F(ImageFetcherRealServersTest, RedirectsAndErrorsKeepTheirConnections) {
    ImageSession session;
    // The load and the refresh, through redirects, then a load of pages
    // whose services answer 404.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(Shown(Load(session, Pictures(nginx_, "/r/"))), Panes * Contacts);
    }
    const auto gone = Load(session, Pictures(nginx_, "/gone/"));
    EXPECT_EQ(std::count(gone.begin(), gone.end(), "HTTP 404 Not Found"), Panes * Contacts);

    ASSERT_TRUE(nginx_.WaitForRequests(5 * Panes * Contacts, 10s));
    std::set<std::string> connections;
    for (const auto& request : nginx_.AccessLog()) {
        connections.insert(request.connection);
        EXPECT_EQ(request.userAgent, std::string("Mossbright/") + CONFIGURED_VERSION);
    }
    EXPECT_LE(connections.size(), 6u);
}

}  // namespace
}  // namespace mossbright
