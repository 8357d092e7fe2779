#pragma once

#include <gio/gio.h>

#include <optional>
#include <string>

#include "browser/GRef.h"

namespace mossbright {

/// The user name and password of a proxy, as its address carried them
/// ("http://user:pass@host:port"), percent-decoded.
struct ProxyLogin {
    std::string user;
    std::string password;
};

/// The proxies the environment names, as browsers on this desktop read
/// them (WebKit through libproxy's environment module): http_proxy for http,
/// https_proxy for https and else http_proxy, each also in capitals, and
/// no_proxy (or NO_PROXY) for the hosts that are reached directly; "*" there
/// means every host.
struct EnvironmentProxy {
    /// Null when no proxy variable is set or no_proxy is "*". Its addresses
    /// carry no login: libsoup, given one in the address, resends the
    /// request that met the proxy's 407 to the proxy's own address.
    GObjectRef<GProxyResolver> resolver;
    /// The logins of the http and the https proxy, when their addresses had
    /// one; the request's own address says which of them applies.
    std::optional<ProxyLogin> http;
    std::optional<ProxyLogin> https;
};

/// Reads the proxy variables now.
EnvironmentProxy ProxyFromEnvironment();

}  // namespace mossbright
