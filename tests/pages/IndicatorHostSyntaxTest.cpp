/*
 * Holds IsIndicatorHost to its rule for an indicator host: a host name, an IPv4 address or a
 * bracketed IPv6 address, each with an optional port. A table of accepted and refused values marks
 * out the limits one by one. A second test compares the answers for address literals with GLib's,
 * so a mistake shared by the rule and the table can still show. The assertions at the end call the
 * same function during compilation, which needs it to stay constexpr.
 */
#include "pages/IndicatorHostSyntax.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>

namespace mossbright {
namespace {

// Makes labels of an exact length, so that the limits can be met to the character; zero times
// gives an empty string.
std::string Repeat(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

TEST(IndicatorHostSyntaxTest, AcceptsHostNamesIpv4AndBracketedIpv6WithAnOptionalPort) {
    const std::string label63 = Repeat("a", 63);
    // 4 labels of 63 and the dots: 255; one shorter label makes 253.
    const std::string name253 = label63 + "." + label63 + "." + label63 + "." + Repeat("b", 61);
    // Guards the arithmetic: 3 * 63 + 3 dots + 61 = 253. The refused case one character longer has
    // a last label of 62, so only its total of 254 can refuse it.
    ASSERT_EQ(name253.size(), 253u);
    struct Case {
        std::string value;
        bool accepted;
    };
    const Case cases[] = {
        // Host names.
        {"web.icq.com", true},
        {"opi.yahoo.co.jp", true},
        {"localhost", true},
        {"EXAMPLE.Net", true},
        {"status-1.example.net", true},
        {"1.example.net", true},
        {"xn--r8jz45g.jp", true},
        {label63 + ".example", true},
        {name253, true},
        {Repeat("a", 64) + ".example", false},
        {name253 + "c", false},
        {"-web.example", false},
        {"web-.example", false},
        {"web..example", false},
        {".web.example", false},
        {"web.example.", false},
        {"web_icq.com", false},
        {"123", false},
        {"1.2.3.999", false},
        // IPv4.
        {"192.0.2.7", true},
        {"0.0.0.0", true},
        {"255.255.255.255", true},
        {"256.1.1.1", false},
        {"01.2.3.4", false},
        {"1.2.3", false},
        {"1.2.3.4.5", false},
        // IPv6, in brackets only.
        {"[::1]", true},
        {"[2001:db8::7]", true},
        {"[2001:DB8:0:0:0:0:0:7]", true},
        {"[::ffff:192.0.2.7]", true},
        {"::1", false},
        {"[::1", false},
        {"[]", false},
        {"[::1]x", false},
        {"[fe80::1%eth0]", false},
        {"[fe80::1%25eth0]", false},
        {"[192.0.2.7]", false},
        {"[web.icq.com]", false},
        // Ports.
        {"web.icq.com:80", true},
        {"192.0.2.7:8080", true},
        {"[::1]:8080", true},
        {"web.icq.com:1", true},
        {"web.icq.com:65535", true},
        {"web.icq.com:", false},
        {"web.icq.com:0", false},
        {"web.icq.com:65536", false},
        {"web.icq.com:123456", false},
        {"web.icq.com:+80", false},
        {"web.icq.com:80:80", false},
        {"web.icq.com:http", false},
        {"[::1]:", false},
        {"[::1]:0", false},
        {"[::1]8080", false},
        // Blanks, quotes and the characters that would end or change the
        // address or the tag around it.
        {"", false},
        {" ", false},
        {"web icq.com", false},
        {" web.icq.com", false},
        {"web.icq.com ", false},
        {"web.icq.com\t", false},
        {"\"web.icq.com\"", false},
        {"'web.icq.com'", false},
        {"web.icq.com\"", false},
        {"web.icq.com>", false},
        {"<b>", false},
        {"web.icq.com/x", false},
        {"http://web.icq.com", false},
        {"user@web.icq.com", false},
        {"web.icq.com?x", false},
        {"web.icq.com#x", false},
        {"web.icq.com&x", false},
        {"web%2Eicq.com", false},
        {"web.icq.com\\", false},
        {std::string("web\0icq.com", 11), false},
        // Not ASCII: an international name goes in its xn-- form.
        {"例え.jp", false},
        {"wéb.example", false},
        {"web.icq.com：80", false},
        {"\xff.example", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsIndicatorHost(c.value), c.accepted) << '"' << c.value << '"';
    }
}

// GLib's own reading of address literals agrees with the rule's, on the
// forms that are easy to get wrong (zones aside, which the rule refuses).
TEST(IndicatorHostSyntaxTest, AgreesWithGlibOnAddressLiterals) {
    const char* const ipv4[] = {"1.2.3.4",  "0.0.0.0",   "255.255.255.255", "256.1.1.1",
                                "01.2.3.4", "1.2.3",     "1.2.3.4.5",       "1..3.4",
                                "1.2.3.4.", "0x7f.1.1.1"};
    for (const char* text : ipv4) {
        // The rule also takes host names, so the two agree only because the malformed addresses
        // here are no valid names either.
        EXPECT_EQ(IsIndicatorHost(text), static_cast<bool>(g_hostname_is_ip_address(text))) << text;
    }
    const char* const ipv6[] = {
        "::",
        "::1",
        "1::",
        "1:2:3:4:5:6:7:8",
        "1:2:3:4:5:6:7::",
        "::2:3:4:5:6:7:8",
        "1::8",
        "1:2:3:4:5:6:7:8:9",
        "1::2:3:4:5:6:7:8",
        "1:2:3:4:5:6:7",
        ":::",
        "1:::2",
        "1::2::3",
        ":1",
        "1:",
        "12345::",
        "g::1",
        "::1.2.3.4",
        "::256.1.1.1",
        "::ffff:1.2.3.4",
        "1:2:3:4:5:6:1.2.3.4",
        "1:2:3:4:5:6:7:1.2.3.4",
        "1.2.3.4::",
        "::1.2.3",
    };
    for (const char* text : ipv6) {
        // GLib wants the literal bare and the rule wants it bracketed, so the brackets are added
        // on one side only.
        EXPECT_EQ(IsIndicatorHost("[" + std::string(text) + "]"),
                  static_cast<bool>(g_hostname_is_ip_address(text)))
            << text;
    }
}

// The same rule runs while the program is built, on its own hosts.
static_assert(IsIndicatorHost("status.example.net:8080"));
static_assert(IsIndicatorHost("[2001:db8::7]:8080"));
// A refusal is needed here too: a rule that accepted everything would satisfy the two lines above.
static_assert(!IsIndicatorHost("status.example.net/"));

}  // namespace
}  // namespace mossbright
