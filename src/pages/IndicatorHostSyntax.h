#pragma once

#include <string_view>

namespace mossbright {

// The one rule for an indicator host, whether it comes from the build or
// from the user's key file. The value stands in the pages as it is, between
// "http://" and the path, and in the ICQ page without quotes around the
// address: so it is only ever letters, digits and ". - : [ ]", and then only
// in the shapes of a host: a name, an IPv4 address or a bracketed IPv6
// address, each with an optional port. The checks are constexpr so that the
// build can hold its own defaults to the same rule.
namespace host_syntax {

constexpr bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

constexpr bool IsHexDigit(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

constexpr bool IsLetterOrDigit(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

/// A TCP port: 1 to 65535 in decimal.
constexpr bool IsPort(std::string_view text) {
    if (text.empty() || text.size() > 5) return false;
    long value = 0;
    for (char c : text) {
        if (!IsDigit(c)) return false;
        value = value * 10 + (c - '0');
    }
    return value >= 1 && value <= 65535;
}

/// Four decimal numbers 0 to 255 joined by dots, without leading zeros
/// (which some resolvers read as octal).
constexpr bool IsIpv4(std::string_view text) {
    int parts = 0;
    for (;;) {
        const std::size_t dot = text.find('.');
        const std::string_view part = text.substr(0, dot);
        if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0')) return false;
        int value = 0;
        for (char c : part) {
            if (!IsDigit(c)) return false;
            value = value * 10 + (c - '0');
        }
        if (value > 255 || ++parts > 4) return false;
        if (dot == std::string_view::npos) break;
        text.remove_prefix(dot + 1);
    }
    return parts == 4;
}

/// Labels of letters, digits and inner hyphens, 1 to 63 characters each,
/// joined by dots, at most 253 characters in all; the last label is not all
/// digits, since a browser would take such a name for an IPv4 address.
constexpr bool IsHostName(std::string_view text) {
    if (text.empty() || text.size() > 253) return false;
    for (;;) {
        const std::size_t dot = text.find('.');
        const std::string_view label = text.substr(0, dot);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return false;
        bool numeric = true;
        for (char c : label) {
            if (!IsLetterOrDigit(c) && c != '-') return false;
            numeric = numeric && IsDigit(c);
        }
        if (dot == std::string_view::npos) return !numeric;
        text.remove_prefix(dot + 1);
    }
}

/// An IPv6 address in its text form: up to eight groups of one to four hex
/// digits, at most one "::" standing for one or more zero groups, the last
/// two groups optionally written as an IPv4 address. No zone: a browser
/// takes none in an address.
constexpr bool IsIpv6(std::string_view text) {
    int groups = 0;
    bool gap = false;
    if (text.starts_with("::")) {
        gap = true;
        text.remove_prefix(2);
        if (text.empty()) return true;
    }
    for (;;) {
        const std::size_t colon = text.find(':');
        const std::string_view group = text.substr(0, colon);
        if (colon == std::string_view::npos && group.find('.') != std::string_view::npos) {
            if (!IsIpv4(group)) return false;
            groups += 2;
            break;
        }
        if (group.empty() || group.size() > 4) return false;
        for (char c : group) {
            if (!IsHexDigit(c)) return false;
        }
        ++groups;
        if (colon == std::string_view::npos) break;
        text.remove_prefix(colon + 1);
        if (text.starts_with(":")) {
            if (gap) return false;
            gap = true;
            text.remove_prefix(1);
            if (text.empty()) break;
        } else if (text.empty()) {
            return false;
        }
    }
    return gap ? groups < 8 : groups == 8;
}

}  // namespace host_syntax

/// Whether `value` may stand as an indicator service's host in the pages:
/// a host name, an IPv4 address or an IPv6 address in brackets, each
/// optionally followed by ":" and a port from 1 to 65535
/// ("status.example.net", "192.0.2.7:8080", "[2001:db8::7]:8080").
/// Anything else is refused: blanks, quotes, "<", "/", "@", "?", "#",
/// non-ASCII letters (an international name goes in its "xn--" form), an
/// empty value, a name longer than 253 characters or a label longer than 63.
constexpr bool IsIndicatorHost(std::string_view value) {
    using namespace host_syntax;
    if (value.starts_with("[")) {
        const std::size_t close = value.find(']');
        if (close == std::string_view::npos || !IsIpv6(value.substr(1, close - 1))) return false;
        const std::string_view rest = value.substr(close + 1);
        return rest.empty() || (rest.front() == ':' && IsPort(rest.substr(1)));
    }
    const std::size_t colon = value.find(':');
    if (colon != std::string_view::npos && !IsPort(value.substr(colon + 1))) return false;
    const std::string_view host = value.substr(0, colon);
    return IsIpv4(host) || IsHostName(host);
}

}  // namespace mossbright
