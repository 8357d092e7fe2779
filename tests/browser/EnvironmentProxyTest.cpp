#include "browser/EnvironmentProxy.h"

#include <gtest/gtest.h>

#include <string>

#include "support/ScopedEnv.h"

namespace mossbright {
namespace {

using test::ScopedEnv;

// Where the resolver sends `url`, as one text ("direct://" for none).
std::string ProxyOf(const EnvironmentProxy& proxy, const char* url) {
    if (!proxy.resolver) return "no resolver";
    const Owned<char*, g_strfreev> found(
        g_proxy_resolver_lookup(proxy.resolver.get(), url, nullptr, nullptr));
    return found && found.get()[0] ? found.get()[0] : "nothing";
}

TEST(EnvironmentProxyTest, ALoginInTheAddressIsTakenOutAndDecoded) {
    const ScopedEnv http("http_proxy", "http://us%65r:p%40ss%3Aw%20rd@127.0.0.1:3128/");
    const ScopedEnv https("https_proxy", "http://other:two@127.0.0.2:8080");
    const ScopedEnv noProxy("no_proxy", "direct.test");
    const EnvironmentProxy proxy = ProxyFromEnvironment();
    ASSERT_TRUE(proxy.http);
    EXPECT_EQ(proxy.http->user, "user");
    EXPECT_EQ(proxy.http->password, "p@ss:w rd");
    ASSERT_TRUE(proxy.https);
    EXPECT_EQ(proxy.https->user, "other");
    EXPECT_EQ(proxy.https->password, "two");
    // What libsoup is given carries no login.
    EXPECT_EQ(ProxyOf(proxy, "http://web.icq.com/x"), "http://127.0.0.1:3128");
    EXPECT_EQ(ProxyOf(proxy, "https://web.icq.com/x"), "http://127.0.0.2:8080");
    EXPECT_EQ(ProxyOf(proxy, "http://direct.test/x"), "direct://");
}

TEST(EnvironmentProxyTest, AnAddressWithoutALoginIsUsedAsItStands) {
    const ScopedEnv http("http_proxy", "http://127.0.0.1:3128/");
    const ScopedEnv https("https_proxy", std::nullopt);
    const ScopedEnv noProxy("no_proxy", std::nullopt);
    const EnvironmentProxy proxy = ProxyFromEnvironment();
    EXPECT_FALSE(proxy.http);
    EXPECT_FALSE(proxy.https);
    EXPECT_EQ(ProxyOf(proxy, "https://web.icq.com/x"), "http://127.0.0.1:3128/");
}

}  // namespace
}  // namespace mossbright
