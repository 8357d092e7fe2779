/*
 * Puts key files into a scratch directory, reads them with ReadIndicatorHosts and checks the host
 * each network ends up with, the flags for what came from the file, and the exact messages. A bad
 * value costs one network its replacement, an unreadable file costs all three, and a missing file
 * goes unmentioned. The last test looks at IndicatorHostsInForce and a built page instead.
 */
#include "pages/IndicatorHostsFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <sstream>

#include "pages/IndicatorHosts.h"
#include "pages/PagesTestSupport.h"
#include "pages/StatusPages.h"

namespace mossbright {
namespace {

using test::ScratchDir;
using test::WriteFile;

// The middle of a refusal message: the tests put the path, line and value in front of it, and the
// built-in host and " applies" behind.
const std::string Refusal =
    " refused: not a host name, an IPv4 address or a bracketed IPv6 address (each with an "
    "optional :port); the built-in ";

class IndicatorHostsFileTest : public ::testing::Test {
  protected:
    /// Reads `text` as the key file; what it said goes to `said`.
    IndicatorHosts Read(const std::string& text) {
        WriteFile(path, text);
        return ReadFromPath();
    }
    // Reads whatever `path` names at the moment, so a test may first point it elsewhere or put
    // something other than a file there. Each call replaces `said`, which must be checked before
    // the next read.
    IndicatorHosts ReadFromPath() {
        std::ostringstream messages;
        IndicatorHosts hosts = ReadIndicatorHosts(path, messages);
        said = messages.str();
        return hosts;
    }
    // The empty braces make an array of all false: no network took its host from the file. Whether
    // a file was read at all is left to the caller to check.
    static void ExpectBuiltIn(const IndicatorHosts& hosts) {
        EXPECT_EQ(hosts.host, BuiltInIndicatorHosts().host);
        EXPECT_EQ(hosts.fromFile, (std::array<bool, NetworkCount>{}));
    }

    // Comes before `path`, whose initializer calls dir.file(): members are built in the order they
    // are declared.
    ScratchDir dir;
    std::string path = dir.file("indicators.conf");
    std::string said;
};

TEST_F(IndicatorHostsFileTest, BuiltInHostsAreTheConfiguredOnes) {
    EXPECT_EQ(BuiltInIndicatorHosts().host,
              (std::array<std::string, NetworkCount>{ICQIndicatorHost, YahooIndicatorHost,
                                                     OdigoIndicatorHost}));
}

TEST_F(IndicatorHostsFileTest, NoFileMeansTheBuiltInHostsAndNoWord) {
    // The list holds copies, so setting `path` in the loop does not disturb it. The second file is
    // missing together with its directory.
    for (const std::string& missing : {path, dir.file("none/indicators.conf")}) {
        path = missing;
        const IndicatorHosts hosts = ReadFromPath();
        ExpectBuiltIn(hosts);
        EXPECT_FALSE(hosts.fileRead);
        EXPECT_EQ(said, "");
    }
    // A plain file where the directory would be.
    WriteFile(dir.file("plain"), "x");
    // Opening a path below a plain file fails with ENOTDIR rather than ENOENT, and must count as a
    // missing file just the same.
    path = dir.file("plain/indicators.conf");
    ExpectBuiltIn(ReadFromPath());
    EXPECT_EQ(said, "");
}

TEST_F(IndicatorHostsFileTest, EachNetworkTakesItsKey) {
    // The blanks around the second = are not part of the value, while a blank at the end of a
    // value is, and gets it refused.
    const IndicatorHosts hosts = Read(
        "# Replacement services\n"
        "[Indicator hosts]\n"
        "ICQ=status.example.net\n"
        "Yahoo = 192.0.2.7:8080\n"
        "Odigo=[2001:db8::7]:8080\n");
    EXPECT_EQ(hosts.host, (std::array<std::string, NetworkCount>{
                              "status.example.net", "192.0.2.7:8080", "[2001:db8::7]:8080"}));
    EXPECT_EQ(hosts.fromFile, (std::array<bool, NetworkCount>{true, true, true}));
    EXPECT_TRUE(hosts.fileRead);
    EXPECT_EQ(said, "");
}

TEST_F(IndicatorHostsFileTest, ANetworkWithoutItsKeyKeepsTheBuiltInHost) {
    const IndicatorHosts hosts = Read("[Indicator hosts]\nYahoo=status.example.net\n");
    EXPECT_EQ(hosts.host[ICQ], ICQIndicatorHost);
    EXPECT_EQ(hosts.host[Yahoo], "status.example.net");
    EXPECT_EQ(hosts.host[Odigo], OdigoIndicatorHost);
    EXPECT_EQ(hosts.fromFile, (std::array<bool, NetworkCount>{false, true, false}));
    EXPECT_EQ(said, "");

    ExpectBuiltIn(Read(""));
    EXPECT_EQ(said, "");
}

// The message names the file, the line and the value as the file holds it,
// with what would confuse a reader or a terminal escaped; the network keeps
// its built-in host and the others take theirs.
TEST_F(IndicatorHostsFileTest, ARefusedValueIsNamedWithFileLineAndValue) {
    // `value` goes into the file as it is; `shown` is how the message must quote it. Control bytes
    // and bytes that are not UTF-8 become \xNN, so ESC is shown as \x1B; a quote or a backslash
    // gets a backslash in front; valid UTF-8 stays readable, and 300 characters are not cut short.
    struct Case {
        std::string value;
        std::string shown;
    };
    const Case cases[] = {
        {"", "\"\""},
        {"web icq.com", "\"web icq.com\""},
        {"status.example.net ", "\"status.example.net \""},
        {"\"status.example.net\"", "\"\\\"status.example.net\\\"\""},
        {"a<b", "\"a<b\""},
        {"evil.example/x?y#z", "\"evil.example/x?y#z\""},
        {"user@evil.example", "\"user@evil.example\""},
        {"status.example.net:0", "\"status.example.net:0\""},
        {"::1", "\"::1\""},
        {"例え.jp", "\"例え.jp\""},
        {"\x1b]0;title\x07", "\"\\x1B]0;title\\x07\""},
        {"\xff\xfe.example", "\"\\xFF\\xFE.example\""},
        {"back\\slash", "\"back\\\\slash\""},
        {std::string(300, 'a'), "\"" + std::string(300, 'a') + "\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        const IndicatorHosts hosts = Read(
            "# line 1\n"
            "[Indicator hosts]\n"
            "ICQ=status.example.net\n"
            "\n"
            "Yahoo=" +
            c.value +
            "\n"
            "Odigo=192.0.2.7\n");
        EXPECT_EQ(hosts.host, (std::array<std::string, NetworkCount>{
                                  "status.example.net", YahooIndicatorHost, "192.0.2.7"}));
        EXPECT_EQ(hosts.fromFile, (std::array<bool, NetworkCount>{true, false, true}));
        EXPECT_EQ(said, "mossbright: " + path + ":5: Yahoo=" + c.shown + Refusal +
                            YahooIndicatorHost + " applies\n");
    }
}

TEST_F(IndicatorHostsFileTest, TheLastOfTwoLinesCountsAndIsTheOneNamed) {
    const IndicatorHosts hosts = Read(
        "[Indicator hosts]\n"
        "ICQ=status.example.net\n"
        "[Indicator hosts]\n"
        "ICQ=bad value\n");
    EXPECT_EQ(hosts.host[ICQ], ICQIndicatorHost);
    EXPECT_EQ(said, "mossbright: " + path + ":4: ICQ=\"bad value\"" + Refusal + ICQIndicatorHost +
                        " applies\n");
}

TEST_F(IndicatorHostsFileTest, UnknownGroupsAndKeysAreNamed) {
    const IndicatorHosts hosts = Read(
        "[Indicator hosts]\n"
        "Icq=status.example.net\n"
        "Odigo=status.example.net\n"
        "[Hosts]\n"
        "Yahoo=status.example.net\n");
    EXPECT_EQ(hosts.host, (std::array<std::string, NetworkCount>{
                              ICQIndicatorHost, YahooIndicatorHost, "status.example.net"}));
    EXPECT_EQ(said, "mossbright: " + path +
                        ":4: unknown group [Hosts] (the hosts go in [Indicator hosts])\n"
                        "mossbright: " +
                        path +
                        ":2: unknown key \"Icq\" in [Indicator hosts] (the keys are ICQ, Yahoo "
                        "and Odigo)\n");
}

TEST_F(IndicatorHostsFileTest, AFileThatCannotBeReadAsAKeyFileLeavesAllBuiltIn) {
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string said;  ///< after "mossbright: PATH: "
    };
    const Case cases[] = {
        {"not a key file", [&] { WriteFile(path, "ICQ=status.example.net\n"); },
         "Key file does not start with a group"},
        {"a line that is no pair",
         [&] { WriteFile(path, "[Indicator hosts]\nstatus.example.net\n"); },
         "Key file contains line “status.example.net” which is not a key-value pair, group, or "
         "comment"},
        {"a directory", [&] { ASSERT_EQ(mkdir(path.c_str(), 0700), 0); }, "not a regular file"},
        {"a FIFO, which must not hang the start", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
         "not a regular file"},
        {"too large",
         [&] {
             // 65536 x's and 44 other bytes pass 64 KiB. The text is otherwise a valid key file,
             // so size alone is the reason, and the good ICQ value is dropped with the rest.
             WriteFile(path, "[Indicator hosts]\nICQ=status.example.net\n# " +
                                 std::string(64 * 1024, 'x') + "\n");
         },
         "larger than 64 KiB, no key file of ours"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears away what the last case left: a file, an empty directory or a FIFO. mkdir and
        // mkfifo fail on a name that exists, and opening a leftover FIFO for writing would wait
        // for a reader.
        std::remove(path.c_str());
        c.make();
        const IndicatorHosts hosts = ReadFromPath();
        ExpectBuiltIn(hosts);
        EXPECT_FALSE(hosts.fileRead);
        EXPECT_EQ(said,
                  "mossbright: " + path + ": " + c.said + "; the built-in indicator hosts apply\n");
    }
}

TEST(IndicatorHostsInForceTest, WithoutAKeyFileThePagesAreAsBuilt) {
    // The scratch area is this run's configuration directory, where the
    // test leaves no key file.
    test::PagesEnvironment env;
    const IndicatorHosts& hosts = IndicatorHostsInForce();
    EXPECT_EQ(hosts.host, BuiltInIndicatorHosts().host);
    EXPECT_FALSE(hosts.fileRead);
    // The same object must come back: the hosts are settled once, not read again at each call.
    EXPECT_EQ(&IndicatorHostsInForce(), &hosts);

    AddContact(ICQ, "101", "Taro");
    EXPECT_EQ(PageText(ICQ),
              "<HTML><HEAD><META HTTP-EQUIV=\"Content-Type\" content=\"text/html; "
              "CHARSET=X-SJIS\">\r\n"
              "<body text=\"#000084\" bgcolor=\"#c6c3c6\" topmargin=\"0\" leftmargin=\"0\">\r\n"
              "<img src =http://" +
                  std::string(ICQIndicatorHost) +
                  "/scripts/online.dll?icq=101&img=5>Taro<br>\r\n"
                  "</body></html>\r\n");
}

}  // namespace
}  // namespace mossbright
