/*
 * Checks the three network pages against strings built here independently of the page writer, and
 * then the rules for where the pages may be written, read and deleted. Tests fill the global
 * Roster, call WritePages, and compare the bytes on disk with Head, a body tag, one line per
 * contact and Closing. The fixture supplies a fresh runtime directory and an empty roster, and
 * TempDir is undecided until UpdateTempDir or the first WritePages settles it. Tests that plant
 * something under a page's name therefore settle the directory first. PictureNameTest goes the
 * other way, from an address in a page back to the contact.
 */
#include "pages/StatusPages.h"

#include <dirent.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <vector>

#include "pages/IndicatorHosts.h"
#include "pages/PagesTestSupport.h"
#include "roster/Cp932.h"
#include "support/PrintOutcome.h"

namespace mossbright {
namespace {

using test::CheckInChild;
using test::FileExists;
using test::ReadFile;
using test::WriteFile;

// The declared charset is why expected non-ASCII names are spelled as CP932 bytes, while the
// roster is filled with UTF-8.
const std::string Head =
    "<HTML><HEAD><META HTTP-EQUIV=\"Content-Type\" content=\"text/html; CHARSET=X-SJIS\">\r\n";
const std::string Closing = "</body></html>\r\n";
// Indexed by Network, so the order must stay ICQ, Yahoo, Odigo.
const std::string Bodies[] = {
    "<body text=\"#000084\" bgcolor=\"#c6c3c6\" topmargin=\"0\" leftmargin=\"0\">\r\n",
    "<body text=\"#000000\" bgcolor=\"#c6dfc6\" topmargin=\"0\" leftmargin=\"0\">\r\n",
    "<body text=\"#ffffff\" bgcolor=\"#3165a5\" topmargin=\"0\" leftmargin=\"0\">\r\n",
};

// Takes the identifier already percent-encoded and the name already escaped and in CP932; nothing
// is converted here. Unlike the other two lines, the address is unquoted and no space precedes the
// name.
std::string IcqLine(const std::string& id, const std::string& name) {
    return "<img src =http://" + std::string(ICQIndicatorHost) + "/scripts/online.dll?icq=" + id +
           "&img=5>" + name + "<br>\r\n";
}
std::string YahooLine(const std::string& id, const std::string& name) {
    return "<img src =\"http://" + std::string(YahooIndicatorHost) + "/online?u=" + id +
           "&m=g&t=0\"> " + name + "<br>\r\n";
}
std::string OdigoLine(const std::string& id, const std::string& name) {
    return "<img src =\"http://" + std::string(OdigoIndicatorHost) +
           "/share/servlets/isOnline?userId=" + id +
           "&pId=odigo_japan&design=1&tool=indicator\"> " + name + "<br>\r\n";
}

// Writes the slots directly rather than through AddContact, so a test can set up entries with an
// empty identifier or name. Slots past the new Count keep what they held, and the list must fit
// the table because its length is not checked.
void Fill(Network network, const std::vector<std::pair<std::string, std::string>>& contacts) {
    ContactTable& table = Roster[network];
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        table.Num[i] = contacts[i].first;
        table.Name[i] = contacts[i].second;
    }
    table.Count = static_cast<std::int16_t>(contacts.size());
}

/// Open descriptors of this process, to see that none is left behind.
int OpenDescriptors() {
    // The total includes the descriptor opendir itself holds, so it means something only when
    // compared with another call's result.
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    while (dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
    closedir(dir);
    return count;
}

class StatusPagesTest : public ::testing::Test {
  protected:
    // Reads by path instead of through ReadPage, so writing is checked without relying on the
    // program's own reader.
    std::string Page(Network network) { return ReadFile(env.PagesDir() + PageFileNames[network]); }

    test::PagesEnvironment env;
};

// The build passes the hosts it was configured with (the defaults, or a
// packager's own) beside the generated header.
TEST(IndicatorHosts, AreTheConfiguredOnes) {
    EXPECT_STREQ(ICQIndicatorHost, CONFIGURED_ICQ_INDICATOR_HOST);
    EXPECT_STREQ(YahooIndicatorHost, CONFIGURED_YAHOO_INDICATOR_HOST);
    EXPECT_STREQ(OdigoIndicatorHost, CONFIGURED_ODIGO_INDICATOR_HOST);
}

// The Yahoo entries without an identifier or a name must still produce their lines: only Count
// decides what is listed, not whether a slot is blank.
TEST_F(StatusPagesTest, WritesEachNetworksPageByteForByte) {
    Fill(ICQ, {{"12345678", "Taro"}, {"87654321", "田中"}});
    Fill(Yahoo, {{"taro_y", "太郎"}, {"", "no id"}, {"hanako", ""}});
    Fill(Odigo, {{"2345678", "鈴木 一郎"}});
    const std::string expected[] = {
        Head + Bodies[ICQ] + IcqLine("12345678", "Taro") + IcqLine("87654321", "\x93\x63\x92\x86") +
            Closing,
        Head + Bodies[Yahoo] + YahooLine("taro_y", "\x91\xbe\x98\x59") + YahooLine("", "no id") +
            YahooLine("hanako", "") + Closing,
        Head + Bodies[Odigo] + OdigoLine("2345678", "\x97\xe9\x96\xd8 \x88\xea\x98\x59") + Closing,
    };

    ASSERT_TRUE(WritePages().ok());

    // No test code has called UpdateTempDir at this point, so WritePages must have chosen the
    // directory itself.
    EXPECT_EQ(TempDir, env.PagesDir());
    for (Network network : AllNetworks) {
        EXPECT_EQ(Page(network), expected[network]) << PageFileNames[network];
        EXPECT_EQ(test::ModeOf(PagePath(network)), 0600);
    }
}

TEST_F(StatusPagesTest, AnEmptyNetworkGetsHeadBodyAndClosingLine) {
    ASSERT_TRUE(WritePages().ok());
    for (Network network : AllNetworks) {
        EXPECT_EQ(Page(network), Head + Bodies[network] + Closing);
    }
}

TEST_F(StatusPagesTest, AFullTableGetsAllFiftyOneSlotsInOrder) {
    std::string lines;
    for (int i = 0; i < SlotCount; ++i) {
        Roster[Yahoo].Num[i] = "id" + std::to_string(i);
        Roster[Yahoo].Name[i] = "n" + std::to_string(i);
        lines += YahooLine("id" + std::to_string(i), "n" + std::to_string(i));
    }
    // Count at its upper limit: the last line expected is id50, from the final slot.
    Roster[Yahoo].Count = SlotCount;

    ASSERT_TRUE(WritePages().ok());

    EXPECT_EQ(Page(Yahoo), Head + Bodies[Yahoo] + lines + Closing);
}

TEST_F(StatusPagesTest, SlotsPastCountAreNotRead) {
    Fill(Odigo, {{"1", "one"}, {"2", "two"}});
    // Slot 1 still holds "2" and "two", so a writer that looked at the slots' contents instead of
    // Count would add a second line.
    Roster[Odigo].Count = 1;
    ASSERT_TRUE(WritePages().ok());
    EXPECT_EQ(Page(Odigo), Head + Bodies[Odigo] + OdigoLine("1", "one") + Closing);
}

TEST_F(StatusPagesTest, AShorterRewriteLeavesNothingOfTheLongerPage) {
    Fill(ICQ, {{"111", "first contact with a long name"}, {"222", "b"}, {"333", "c"}});
    ASSERT_TRUE(WritePages().ok());
    // The higher index goes first so that index 0 still means 111; of 111, 222 and 333 only 222
    // remains.
    DeleteContact(ICQ, 2);
    DeleteContact(ICQ, 0);

    ASSERT_TRUE(WritePages().ok());

    EXPECT_EQ(Page(ICQ), Head + Bodies[ICQ] + IcqLine("222", "b") + Closing);
}

// The same character is treated differently by position: ">" becomes %3E in an identifier and &gt;
// in a name. U+1F600 has no CP932 form, so in a name it becomes the decimal reference &#128512;.
TEST_F(StatusPagesTest, NamesAreEscapedAndIdentifiersEncoded) {
    Fill(ICQ, {{"1 2>3", "<b>bold</b>"}});
    Fill(Yahoo, {{"a b&c", "<script>alert('x')</script>"}});
    Fill(Odigo, {{"9#9", "\"Q\" & \U0001F600"}});

    ASSERT_TRUE(WritePages().ok());

    EXPECT_EQ(Page(ICQ),
              Head + Bodies[ICQ] + IcqLine("1%202%3E3", "&lt;b&gt;bold&lt;/b&gt;") + Closing);
    EXPECT_EQ(Page(Yahoo),
              Head + Bodies[Yahoo] +
                  YahooLine("a%20b%26c", "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;") +
                  Closing);
    EXPECT_EQ(Page(Odigo),
              Head + Bodies[Odigo] + OdigoLine("9%239", "&quot;Q&quot; &amp; &#128512;") + Closing);
}

TEST_F(StatusPagesTest, AFailedPageIsReportedAndTheEarlierOnesAreComplete) {
    Fill(ICQ, {{"1", "a"}});
    // Creates the directory now, so that the obstacles below can be placed in it before any page
    // is written.
    UpdateTempDir();
    ASSERT_EQ(TempDir, env.PagesDir());
    ASSERT_EQ(mkdir(PagePath(Yahoo).c_str(), 0700), 0);  // stands in the way of the page
    WriteFile(PagePath(Odigo), "previous");
    // Counted after UpdateTempDir, because the scratch directory it holds open would otherwise
    // look like a leak.
    int descriptors = OpenDescriptors();

    const FileOutcome result = WritePages();

    EXPECT_EQ(result, SystemFailure(EISDIR, env.PagesDir() + "yahoolist.htm"));
    EXPECT_EQ(Page(ICQ), Head + Bodies[ICQ] + IcqLine("1", "a") + Closing);
    // Pages are written in network order and writing stops at the first failure, so the Odigo file
    // is not even truncated.
    EXPECT_EQ(Page(Odigo), "previous");
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

TEST_F(StatusPagesTest, AWriteThatRunsOutOfRoomIsReported) {
    // The fixed text and the identifier take 63 bytes a line even without the host, so twenty
    // lines exceed 1260 bytes and cannot fit the 1000-byte limit set below.
    for (int i = 0; i < 20; ++i) Roster[ICQ].Num[i] = "123456789";
    Roster[ICQ].Count = 20;
    // The size limit and the ignored signal apply to a whole process, and an unprivileged process
    // cannot raise a lowered hard limit again, so both are confined to a child. Its returned text
    // is empty on success.
    const std::string failure = CheckInChild([&]() -> std::string {
        // By default SIGXFSZ ends the process; when it is ignored, the write past the limit fails
        // with EFBIG, which is the code expected below.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{1000, 1000};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return "cannot limit the file size";
        UpdateTempDir();  // holds the directory for the run
        int descriptors = OpenDescriptors();
        const FileOutcome result = WritePages();
        if (result.subject() != PagePath(ICQ))
            return "the failure is not reported for the ICQ page";
        if (result.code() != EFBIG) return "reason given: " + result.Text();
        if (OpenDescriptors() != descriptors) return "a descriptor is left open";
        if (FileExists(PagePath(Yahoo))) return "the pages after ICQ's were written";
        return "";
    });
    EXPECT_EQ(failure, "");
}

TEST_F(StatusPagesTest, APlantedLinkIsNotFollowed) {
    const std::string victim = env.root.file("victim.txt");
    WriteFile(victim, "the user's own file");
    UpdateTempDir();
    ASSERT_EQ(TempDir, env.PagesDir());
    // symlink and link share this signature, so either can be stored as make. The refused outcome
    // carries no path, which is why kind, code and subject are compared separately.
    struct Plant {
        Network network;
        int (*make)(const char* target, const char* page);
        FileOutcome refused;
    };
    // Opening a symbolic link without following it fails with ELOOP. A hard link opens like any
    // regular file, so its refusal is a kind of its own and not a system error.
    const Plant plants[] = {
        {ICQ, symlink, SystemFailure(ELOOP)},
        {Yahoo, link, FileOutcome::Failure(FileFailure::NotPlainOwnFile)},
    };
    for (const Plant& plant : plants) {
        ASSERT_EQ(plant.make(victim.c_str(), PagePath(plant.network).c_str()), 0);
        const FileOutcome result = WritePages();
        EXPECT_EQ(result.subject(), PagePath(plant.network));
        EXPECT_EQ(result.kind(), plant.refused.kind());
        EXPECT_EQ(result.code(), plant.refused.code());
        EXPECT_EQ(ReadFile(victim), "the user's own file");
        // The link must go before the next round: left under the ICQ name, it would stop
        // WritePages before the Yahoo page was reached.
        unlink(PagePath(plant.network).c_str());
    }
    // The target does not exist, so a writer that followed the link would create it.
    ASSERT_EQ(symlink(env.root.file("nowhere").c_str(), PagePath(Odigo).c_str()), 0);
    EXPECT_EQ(WritePages().subject(), PagePath(Odigo));
    EXPECT_FALSE(FileExists(env.root.file("nowhere")));
}

TEST_F(StatusPagesTest, DeletePagesRemovesAllThree) {
    ASSERT_TRUE(WritePages().ok());
    DeletePages();
    for (Network network : AllNetworks) EXPECT_FALSE(FileExists(PagePath(network)));
}

TEST_F(StatusPagesTest, DeletePagesStopsAtTheFirstMissingPage) {
    // With the Yahoo page missing, for example, ICQ's is already deleted and Odigo's stays. Hence
    // only networks after the missing one keep their page.
    for (Network missing : AllNetworks) {
        ASSERT_TRUE(WritePages().ok());
        ASSERT_EQ(unlink(PagePath(missing).c_str()), 0);

        DeletePages();

        for (Network network : AllNetworks) {
            EXPECT_EQ(FileExists(PagePath(network)), network > missing)
                << "missing " << PageFileNames[missing] << ", checking " << PageFileNames[network];
        }
    }
}

// A scratch path that is not UTF-8: the pane still reads the page, through
// the held directory, and the reasons shown are still UTF-8 text.
TEST_F(StatusPagesTest, APathThatIsNotUtf8IsReadThroughTheHeldDirectory) {
    // A lone 0xE9 starts a three-byte UTF-8 sequence that is not continued, so the whole path is
    // invalid UTF-8.
    const std::string runtime = env.root.file("r\xe9");
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    env.SetRuntimeDir(runtime);
    ASSERT_TRUE(WritePages().ok());
    ASSERT_EQ(TempDir, runtime + "/mossbright/");
    std::string bytes;
    EXPECT_TRUE(ReadPage(PagePath(ICQ), bytes).ok());
    EXPECT_EQ(bytes, PageText(ICQ));

    // A directory in place of the Yahoo page makes the next write fail there. Odigo's page is then
    // not reached, yet it must report a problem naming its own file too.
    ASSERT_EQ(unlink(PagePath(Yahoo).c_str()), 0);
    ASSERT_EQ(mkdir(PagePath(Yahoo).c_str(), 0700), 0);
    ASSERT_FALSE(WritePages().ok());
    for (Network network : {Yahoo, Odigo}) {
        const std::string problem = ProblemLine(PageProblem(network));
        EXPECT_TRUE(g_utf8_validate(problem.c_str(), -1, nullptr)) << problem;
        EXPECT_NE(problem.find(PageFileNames[network]), std::string::npos) << problem;
    }
}

// What a pane reads is the page written, and only that: not another path,
// not a file planted under the page's name, not a link to one.
TEST_F(StatusPagesTest, APaneReadsOnlyThePageWritten) {
    AddContact(Yahoo, "yamada", "山田");
    ASSERT_TRUE(WritePages().ok());
    std::string bytes;
    for (Network network : AllNetworks) {
        EXPECT_TRUE(ReadPage(PagePath(network), bytes).ok()) << PageFileNames[network];
        EXPECT_EQ(bytes, PageText(network));
    }
    const std::string elsewhere = env.root.file("other.htm");
    WriteFile(elsewhere, "<p>not ours");
    // The buffer still holds the last page read in the loop, so the empty result shows that a
    // refused read clears it.
    EXPECT_EQ(ReadPage(elsewhere, bytes),
              FileOutcome::Failure(FileFailure::NotAPage, 0, elsewhere));
    EXPECT_EQ(bytes, "");

    // The page has to be removed first, since symlink fails when the name exists.
    ASSERT_EQ(unlink(PagePath(ICQ).c_str()), 0);
    ASSERT_EQ(symlink(elsewhere.c_str(), PagePath(ICQ).c_str()), 0);
    ASSERT_EQ(unlink(PagePath(Yahoo).c_str()), 0);
    WriteFile(PagePath(Yahoo), "<p>planted");
    for (Network network : {ICQ, Yahoo}) {
        bytes = "left over";
        EXPECT_EQ(ReadPage(PagePath(network), bytes),
                  FileOutcome::Failure(FileFailure::NotThePageWritten, 0, PagePath(network)));
        EXPECT_EQ(bytes, "");
    }
}

// A page swapped between the reader's check of its name and its open: the
// file then under the name is not the page written, and is not read.
TEST_F(StatusPagesTest, APageSwappedAfterItsCheckIsNotRead) {
    const std::string elsewhere = env.root.file("other.htm");
    WriteFile(elsewhere, "<p>planted");
    UpdateTempDir();
    ASSERT_EQ(TempDir, env.PagesDir());
    const std::string page = PagePath(ICQ);
    // make returns 0 when the swap worked, as rename does; the second swap joins its two calls
    // with || so that a failure of either gives a nonzero result.
    struct Swap {
        const char* what;
        std::function<int()> make;
        FileOutcome refused;
    };
    // The two swaps are caught at different points: the renamed file opens normally and must be
    // recognised as a different file, while the link already fails at the open.
    const Swap swaps[] = {
        {"another file renamed over it",
         [&] {
             WriteFile(env.PagesDir() + "new", "<p>planted");
             return rename((env.PagesDir() + "new").c_str(), page.c_str());
         },
         FileOutcome::Failure(FileFailure::NotThePageWritten, 0, page)},
        {"a link to another file",
         [&] { return unlink(page.c_str()) || symlink(elsewhere.c_str(), page.c_str()); },
         FileOutcome::Failure(FileFailure::System, ELOOP, page)},
    };
    for (const Swap& swap : swaps) {
        ASSERT_TRUE(WritePages().ok());
        std::string bytes;
        ASSERT_TRUE(ReadPage(page, bytes).ok()) << swap.what;
        // Stays -1 if ReadPage does not run the hook, so the check for 0 below proves both that
        // the swap happened and that it succeeded.
        int swapped = -1;
        EXPECT_EQ(ReadPage(page, bytes, [&] { swapped = swap.make(); }), swap.refused) << swap.what;
        EXPECT_EQ(swapped, 0) << swap.what;
        EXPECT_EQ(bytes, "") << swap.what;
        // Clears the planted entry, so that the next round's WritePages does not meet a link under
        // the page's name.
        unlink(page.c_str());
    }
}

// Whoever can write to the runtime directory swaps the scratch directory
// for a link to someone else's directory after start-up: the pages are
// still written to, and deleted from, the directory checked at start-up.
TEST_F(StatusPagesTest, ADirectorySwappedForALinkAfterStartUpIsNotWrittenThrough) {
    ASSERT_TRUE(WritePages().ok());
    // The trailing slash is dropped because the path is to name the link itself, and symlink
    // cannot create a name that ends in a slash.
    const std::string scratch = env.PagesDir().substr(0, env.PagesDir().size() - 1);
    const std::string victim = env.root.file("victim");
    ASSERT_EQ(mkdir(victim.c_str(), 0700), 0);
    for (const char* name : PageFileNames) WriteFile(victim + "/" + name, "the victim's own");
    // An open directory descriptor follows the directory through a rename, so the held one now
    // refers to "moved" while the old path leads to the victim.
    ASSERT_EQ(rename(scratch.c_str(), env.root.file("moved").c_str()), 0);
    ASSERT_EQ(symlink(victim.c_str(), scratch.c_str()), 0);

    EXPECT_TRUE(WritePages().ok()) << "written to the held directory";
    // The panes read through the held directory too: the page, never the
    // victim's file at the end of the path.
    for (Network network : AllNetworks) {
        std::string bytes;
        EXPECT_TRUE(ReadPage(PagePath(network), bytes).ok());
        EXPECT_EQ(bytes, PageText(network));
    }
    // A refresh finds the directory gone from its place and refuses the
    // link; the pages still go to, and are deleted from, the held one.
    EXPECT_TRUE(PagesMissing());
    EXPECT_TRUE(RestorePages().ok());
    DeletePages();
    for (const char* name : PageFileNames) {
        EXPECT_EQ(ReadFile(victim + "/" + name), "the victim's own") << name;
        EXPECT_FALSE(FileExists(env.root.file("moved/") + name)) << name;
    }
}

}  // namespace
}  // namespace mossbright

namespace mossbright {
namespace {

// Screen readers name each picture by what it stands for, read back from
// the page's own address: the network and the identifier as the user typed
// it, whatever its bytes became in the address.
TEST(PictureNameTest, NamesTheNetworkAndTheIdentifier) {
    const std::pair<Network, const char*> contacts[] = {
        {ICQ, "101"}, {Yahoo, "yamada"}, {Odigo, "123"}, {Yahoo, "山田 &x"}};
    // Indexed by Network, like Bodies.
    const char* names[] = {"ICQ", "Yahoo! Japan", "Odigo"};
    for (const auto& [network, id] : contacts) {
        ClearRoster();
        AddContact(network, id, "name");
        const std::string page = Cp932ToUtf8(PageText(network));
        const auto start = page.find("http://");
        // The ICQ address ends at ">" and the quoted ones at the quote. Neither character can
        // occur earlier, because identifiers are percent-encoded.
        const auto end = page.find_first_of("\">", start);
        ASSERT_NE(start, std::string::npos);
        const std::string address = page.substr(start, end - start);
        // For the last contact, PictureName must undo the percent-encoding and convert the CP932
        // bytes back to UTF-8, and must not take the encoded "&" for the end of the identifier.
        EXPECT_EQ(PictureName(address), std::string(names[network]) + " " + id) << address;
    }
    // These tests have no fixture to empty the shared roster after them.
    ClearRoster();
    EXPECT_EQ(PictureName("http://example.org/picture.gif"), "");
    EXPECT_EQ(PictureName(""), "");
}

}  // namespace
}  // namespace mossbright
