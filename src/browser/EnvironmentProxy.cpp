#include "browser/EnvironmentProxy.h"

#include <vector>

namespace mossbright {
namespace {

std::string Environment(const char* lower, const char* upper) {
    const char* value = g_getenv(lower);
    if (!value || !*value) value = g_getenv(upper);
    return value ? value : "";
}

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Splits the login off a proxy's address. An address without one, or one
// that does not parse, is left as it is for the resolver to judge.
std::string WithoutLogin(const std::string& address, std::optional<ProxyLogin>& login) {
    const UriRef uri(g_uri_parse(address.c_str(), G_URI_FLAGS_HAS_PASSWORD, nullptr));
    if (!uri || !g_uri_get_user(uri.get())) return address;
    const char* password = g_uri_get_password(uri.get());
    login = ProxyLogin{g_uri_get_user(uri.get()), password ? password : ""};
    const Owned<char, g_free> bare(g_uri_join(G_URI_FLAGS_NONE, g_uri_get_scheme(uri.get()),
                                              nullptr, g_uri_get_host(uri.get()),
                                              g_uri_get_port(uri.get()), "", nullptr, nullptr));
    return bare.get();
}

}  // namespace

EnvironmentProxy ProxyFromEnvironment() {
    EnvironmentProxy proxy;
    std::string http = Environment("http_proxy", "HTTP_PROXY");
    std::string https = Environment("https_proxy", "HTTPS_PROXY");
    if (https.empty()) https = http;
    if (http.empty() && https.empty()) return proxy;
    // no_proxy's entries ("example.com", ".example.com", "10.0.0.0/8",
    // "host:port") are the forms GSimpleProxyResolver's ignore list takes,
    // with the same meaning.
    std::vector<std::string> entries;
    const std::string direct = Environment("no_proxy", "NO_PROXY");
    for (std::size_t start = 0; start <= direct.size();) {
        std::size_t end = direct.find(',', start);
        if (end == std::string::npos) end = direct.size();
        std::string entry = Trimmed(direct.substr(start, end - start));
        if (entry == "*") return proxy;
        if (!entry.empty()) entries.push_back(std::move(entry));
        start = end + 1;
    }
    std::vector<char*> ignored;
    for (std::string& entry : entries) ignored.push_back(entry.data());
    ignored.push_back(nullptr);
    if (!http.empty()) http = WithoutLogin(http, proxy.http);
    if (!https.empty()) https = WithoutLogin(https, proxy.https);
    proxy.resolver.reset(g_simple_proxy_resolver_new(nullptr, ignored.data()));
    auto* simple = G_SIMPLE_PROXY_RESOLVER(proxy.resolver.get());
    if (!http.empty()) g_simple_proxy_resolver_set_uri_proxy(simple, "http", http.c_str());
    if (!https.empty()) g_simple_proxy_resolver_set_uri_proxy(simple, "https", https.c_str());
    return proxy;
}

}  // namespace mossbright
