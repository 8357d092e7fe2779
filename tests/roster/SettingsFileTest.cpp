#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "platform/system/FileIo.h"
#include "platform/system/ProgramDirectory.h"
#include "roster/HeapPeak.h"
#include "roster/Roster.h"
#include "roster/SettingsFile.h"
#include "support/PrintOutcome.h"
#include "support/TestFiles.h"

namespace mossbright {
namespace {

using test::FileExists;
using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

// "Mossbright用設定ファイル" in Shift-JIS, then CR LF.
const std::string Header = "Mossbright\x97\x70\x90\xDD\x92\xE8\x83\x74\x83\x40\x83\x43\x83\x8B\r\n";

// One contact as the tests compare it. The defaulted equality lets EXPECT_EQ compare whole
// vectors, so order, number and both texts are checked in one step.
struct Entry {
    std::string num;
    std::string name;
    bool operator==(const Entry&) const = default;
};

// Copies slots 0 to Count - 1 of one network. An identifier still waiting in slot Count for its
// name is left out, so a test that cares about it must look at Num[Count] itself.
std::vector<Entry> Entries(Network network) {
    std::vector<Entry> entries;
    for (int i = 0; i < Roster[network].Count; ++i) {
        entries.push_back({Roster[network].Num[i], Roster[network].Name[i]});
    }
    return entries;
}

// Roster is a global, so it is cleared on both sides of a test: before, against contacts left by
// other code in the program, and after, so that nothing is handed on.
class SettingsFileTest : public ::testing::Test {
  protected:
    void SetUp() override { ClearRoster(); }
    void TearDown() override { ClearRoster(); }

    // Replaces "mb.inf" with exactly these bytes, header included if wanted, and loads it. Roster
    // is not cleared here: a test that loads several files with contacts in them calls ClearRoster
    // before each.
    void Load(const std::string& body) {
        WriteFile(dir.file("mb.inf"), body);
        LoadSettings(dir.path());
    }

    // GoogleTest makes a new fixture object for each test, so no test sees another's "mb.inf".
    ScratchDir dir;
};

TEST_F(SettingsFileTest, EmptyRosterIsTheHeaderLineAlone) {
    ASSERT_TRUE(SaveSettingsIn(dir.path()).ok());
    std::string bytes = ReadFile(dir.file("mb.inf"));
    EXPECT_EQ(bytes, Header);
    // The size is a check on the Header constant itself: 10 bytes of ASCII, 7 Japanese characters
    // of 2 bytes each and CR LF give 10 + 14 + 2 = 26.
    EXPECT_EQ(bytes.size(), 26u);
}

// Fixes the order of the file: one network after the other, each contact as an identifier line
// followed by its name line. Yahoo has no contacts here and leaves no trace, not even an empty
// line.
TEST_F(SettingsFileTest, SavesTheExampleRosterByteForByte) {
    AddContact(ICQ, "101", "Taro");
    AddContact(ICQ, "202", "Jiro");
    AddContact(Odigo, "303", "Hanako");
    ASSERT_TRUE(SaveSettingsIn(dir.path()).ok());
    EXPECT_EQ(ReadFile(dir.file("mb.inf")),
              Header +
                  "ICQNum=101\r\nICQName=Taro\r\nICQNum=202\r\nICQName=Jiro\r\n"
                  "OdigoNum=303\r\nOdigoName=Hanako\r\n");
}

TEST_F(SettingsFileTest, TextIsShiftJisOnDiskAndUtf8InMemory) {
    AddContact(Yahoo, "taro_y", "太郎");
    // An empty identifier must still get its "YahooNum=" line, so that the entry comes back with
    // both its parts.
    AddContact(Yahoo, "", "名無し");
    AddContact(Yahoo, "x", "snow ☃");  // no CP932 form: written as "?"
    ASSERT_TRUE(SaveSettingsIn(dir.path()).ok());
    EXPECT_EQ(ReadFile(dir.file("mb.inf")),
              Header +
                  "YahooNum=taro_y\r\nYahooName=\x91\xBE\x98\x59\r\n"
                  "YahooNum=\r\nYahooName=\x96\xBC\x96\xB3\x82\xB5\r\n"
                  "YahooNum=x\r\nYahooName=snow ?\r\n");
    // Without this the contacts added above would still be in memory, and the comparison could not
    // tell them from loaded ones.
    ClearRoster();
    LoadSettings(dir.path());
    // The round trip loses the snowman: it was written as "?", and a "?" is what comes back. The
    // Japanese names return unchanged.
    EXPECT_EQ(Entries(Yahoo),
              (std::vector<Entry>{{"taro_y", "太郎"}, {"", "名無し"}, {"x", "snow ?"}}));
}

// Holds because the file is already in the form a save writes: networks in saving order, CR LF
// line ends, no commas or quotes, each identifier followed by its name. The blanks in front of
// "lead" belong to the value, since they come after the equals sign.
TEST_F(SettingsFileTest, SavingWhatWasLoadedGivesTheSameBytes) {
    const std::string file = Header +
                             "ICQNum=1\r\nICQName=a b\r\nICQNum=\r\nICQName=empty id\r\n"
                             "YahooNum=\x82\xA0\r\nYahooName=\x83\x65\x83\x58\x83\x67\r\n"
                             "OdigoNum=9\r\nOdigoName=  lead\r\n";
    Load(file);
    ASSERT_TRUE(SaveSettingsIn(dir.path()).ok());
    EXPECT_EQ(ReadFile(dir.file("mb.inf")), file);
}

TEST_F(SettingsFileTest, WindowsOwnSingleBytesLoadAsItsCharactersAndSaveByteForByte) {
    // Bytes that Windows' code page 932 reads as characters and glibc's CP932
    // refuses: U+0080 and four characters of the private use area.
    const std::string file = Header +
                             "ICQNum=\x80\r\nICQName=a\xA0\xFD\xFE\xFF\r\n"
                             "OdigoNum=\xFF\x80\r\nOdigoName=\x82\xA0\xA0\r\n";
    Load(file);
    EXPECT_EQ(Entries(ICQ), (std::vector<Entry>{{"\u0080", "a\uF8F0\uF8F1\uF8F2\uF8F3"}}));
    EXPECT_EQ(Entries(Odigo), (std::vector<Entry>{{"\uF8F3\u0080", "あ\uF8F0"}}));
    ASSERT_TRUE(SaveSettingsIn(dir.path()).ok());
    EXPECT_EQ(ReadFile(dir.file("mb.inf")), file);
}

TEST_F(SettingsFileTest, FieldRules) {
    struct Case {
        const char* what;
        std::string body;  // after the header line
        std::vector<Entry> icq;
        std::string icqLeftover;  // Num[Count] of ICQ after loading
    };
    const std::vector<Case> cases = {
        {"plain", "ICQNum=101\r\nICQName=Taro\r\n", {{"101", "Taro"}}, ""},
        {"a comma cuts the value", "ICQNum=1\r\nICQName=Taro, Jiro\r\n", {{"1", "Taro"}}, ""},
        {"text after a comma is a field of its own",
         "ICQNum=1\r\nICQName=a,ICQNum=7\r\n",
         {{"1", "a"}},
         "7"},
        {"blanks before a field are skipped", "   ICQNum=5\r\n  ICQName=x\r\n", {{"5", "x"}}, ""},
        {"blanks at the end are kept", "ICQNum=5 \r\nICQName=x  \r\n", {{"5 ", "x  "}}, ""},
        {"keys are case-sensitive", "icqnum=5\r\nICQName=x\r\nICQNAME=y\r\n", {{"", "x"}}, ""},
        {"a quoted field keeps its comma", "ICQNum=1\r\n\"ICQName=a,b\"\r\n", {{"1", "a,b"}}, ""},
        {"text after the closing quote is dropped",
         "\"ICQNum=1\"zz,ICQName=n\r\n",
         {{"1", "n"}},
         ""},
        {"a quote left open ends at the line end",
         "\"ICQName=abc\r\nICQNum=9\r\n",
         {{"", "abc"}},
         "9"},
        {"lines ended by LF alone",
         "ICQNum=1\nICQName=a\nICQNum=2\nICQName=b\n",
         {{"1", "a"}, {"2", "b"}},
         ""},
        {"no line end at the end of the file", "ICQNum=1\r\nICQName=a", {{"1", "a"}}, ""},
        {"of two identifier lines the later counts",
         "ICQNum=1\r\nICQNum=2\r\nICQName=a\r\n",
         {{"2", "a"}},
         ""},
        {"a name line alone makes an entry", "ICQName=a\r\n", {{"", "a"}}, ""},
        {"an identifier after the last name stays outside",
         "ICQNum=1\r\nICQName=a\r\nICQNum=2\r\n",
         {{"1", "a"}},
         "2"},
        {"empty values", "ICQNum=\r\nICQName=\r\n", {{"", ""}}, ""},
        {"blank lines and junk are passed over",
         "\r\n\r\njunk\r\nICQ\r\nICQNum=1\r\n\r\nICQName=a\r\n",
         {{"1", "a"}},
         ""},
        {"invalid Shift-JIS becomes U+FFFD",
         "ICQNum=\x85\x81\r\nICQName=\x91\xBE\x81\r\n",
         {{"\uFFFD\uFFFD", "太\uFFFD"}},
         ""},
        {"NUL bytes are text",
         std::string("ICQNum=1\0\r\nICQName=a\0b\r\n", 24),
         {{std::string("1\0", 2), std::string("a\0b", 3)}},
         ""},
    };
    for (const Case& c : cases) {
        ClearRoster();
        Load(Header + c.body);
        EXPECT_EQ(Entries(ICQ), c.icq) << c.what;
        EXPECT_EQ(Roster[ICQ].Num[Roster[ICQ].Count], c.icqLeftover) << c.what;
        EXPECT_EQ(Roster[Yahoo].Count + Roster[Odigo].Count, 0) << c.what;
    }
}

// Each network keeps its own waiting identifier. Three identifiers are read before the first name
// here, and "YahooName=y" must pair with Yahoo's 2, not with ICQ's 1, which was read last.
TEST_F(SettingsFileTest, NetworksMayBeInterleaved) {
    Load(Header +
         "OdigoNum=3\r\nYahooNum=2\r\nICQNum=1\r\nYahooName=y\r\nOdigoName=o\r\nICQName=i\r\n"
         "YahooNum=22\r\nYahooName=yy\r\n");
    EXPECT_EQ(Entries(ICQ), (std::vector<Entry>{{"1", "i"}}));
    EXPECT_EQ(Entries(Yahoo), (std::vector<Entry>{{"2", "y"}, {"22", "yy"}}));
    EXPECT_EQ(Entries(Odigo), (std::vector<Entry>{{"3", "o"}}));
}

// A table has 51 slots, 0 to 50. With 51 entries the last lands in slot 50 and reading goes on to
// the other networks; the 52nd has no slot and stops the whole reading, so the Yahoo and Odigo
// lines after it are not taken either.
TEST_F(SettingsFileTest, AFiftySecondEntryEndsTheReading) {
    for (int icqEntries : {51, 52}) {
        ClearRoster();
        std::string body = Header;
        for (int i = 0; i < icqEntries; ++i) {
            body += "ICQNum=" + std::to_string(i) + "\r\nICQName=n" + std::to_string(i) + "\r\n";
        }
        body += "YahooNum=y\r\nYahooName=Y\r\nOdigoNum=o\r\nOdigoName=O\r\n";
        Load(body);
        EXPECT_EQ(Roster[ICQ].Count, 51) << icqEntries;
        EXPECT_EQ(Roster[ICQ].Num[50], "50") << icqEntries;
        EXPECT_EQ(Roster[ICQ].Name[50], "n50") << icqEntries;
        // One contact each for Yahoo and Odigo if the reading got past ICQ, none if it stopped
        // there.
        int later = icqEntries == 51 ? 1 : 0;
        EXPECT_EQ(Roster[Yahoo].Count, later) << icqEntries;
        EXPECT_EQ(Roster[Odigo].Count, later) << icqEntries;
    }
}

// Goes through a missing file, an empty one, a header without entries, a directory and a FIFO.
// None of them may add a contact, crash or hang.
TEST_F(SettingsFileTest, NoUsableFileLeavesTheRosterEmpty) {
    LoadSettings(dir.path());  // missing
    EXPECT_EQ(Roster[ICQ].Count, 0);
    for (const std::string& content : {std::string(), Header}) {
        Load(content);
        EXPECT_EQ(Roster[ICQ].Count + Roster[Yahoo].Count + Roster[Odigo].Count, 0);
    }
    std::filesystem::remove(dir.file("mb.inf"));
    // On Linux a directory can be opened for reading, and the failure comes with the first read,
    // so this takes another path than the missing file.
    std::filesystem::create_directory(dir.file("mb.inf"));
    LoadSettings(dir.path());
    EXPECT_EQ(Roster[ICQ].Count, 0);
    std::filesystem::remove(dir.file("mb.inf"));
    // A plain open of a FIFO for reading waits until some process opens it for writing. None does
    // here, so a load that opened it that way would hang the test instead of failing it.
    ASSERT_EQ(mkfifo(dir.file("mb.inf").c_str(), 0600), 0);
    LoadSettings(dir.path());  // must not block on a FIFO
    EXPECT_EQ(Roster[ICQ].Count, 0);
}

// The identifier must wait through 20000 lines of junk, with empty quoted fields and blank fields
// among them, until the name line at the end completes the entry. Its 3 MiB must arrive uncut.
TEST_F(SettingsFileTest, HugeLinesAndJunkLoadAsFarAsTheRulesGo) {
    std::string body = Header + "ICQNum=" + std::string(3 << 20, '7') + "\r\n";
    for (int i = 0; i < 20000; ++i) body += "\x81\x81junk,\"\",  ,\r\n";
    body += "ICQName=end\r\n";
    Load(body);
    ASSERT_EQ(Roster[ICQ].Count, 1);
    EXPECT_EQ(Roster[ICQ].Num[0].size(), size_t{3} << 20);
    EXPECT_EQ(Roster[ICQ].Name[0], "end");
}

/// The heap memory a load needs beyond the roster it fills stays within a
/// tenth of the file's size and a constant, for a line that never ends and a
/// value as long as the file.
TEST_F(SettingsFileTest, LoadingNeedsLittleMoreMemoryThanTheFileHolds) {
    // Large enough that a second copy of the value cannot hide in the constant part of the limit.
    constexpr size_t Huge = size_t{64} << 20;
    struct Case {
        const char* what;
        std::string before;  // the huge run of bytes comes between these
        char fill;
        std::string after;
        // Expected length of the identifier: 1 where the huge run is junk, the whole run where it
        // is the value.
        size_t numSize;
    };
    const Case cases[] = {
        {"a 64 MiB line", "junk, ", 'x', "\r\nICQNum=1\r\nICQName=a\r\n", 1},
        {"a 64 MiB value", "ICQNum=", '7', "\r\nICQName=a\r\n", Huge},
        {"a 64 MiB quoted value", "  \"ICQNum=", '7', "\",dropped\r\nICQName=a\r\n", Huge},
    };
    Load(Header + "ICQNum=1\r\nICQName=\x91\xbe\r\n");  // the converter's tables are made once
    for (const Case& c : cases) {
        ClearRoster();
        size_t fileSize = 0;
        {
            // The body lives in a block of its own so that its 64 MiB are released before the
            // measurement starts. The starting level then holds nothing of the test's own copy.
            std::string body = Header + c.before;
            body.append(Huge, c.fill);
            body += c.after;
            fileSize = body.size();
            WriteFile(dir.file("mb.inf"), body);
        }
        // Must come after ClearRoster and after the body is gone: memory freed while the peak is
        // being measured would make room for the load that the count does not show.
        test::HeapPeak peak;
        LoadSettings(dir.path());
        // Taken before the checks below, whose messages use heap memory too.
        const size_t used = peak.bytes();
        // For 64 MiB the limit is about 64 + 6.4 + 1 = 71.4 MiB, and it includes the value kept in
        // Roster. A loader that holds the value twice at any moment, for instance while a growing
        // string is copied, goes over it.
        EXPECT_LE(used, fileSize + fileSize / 10 + (size_t{1} << 20))
            << c.what << ": " << used / double(fileSize) << " times the file's size";
        ASSERT_EQ(Roster[ICQ].Count, 1) << c.what;
        EXPECT_EQ(Roster[ICQ].Num[0].size(), c.numSize) << c.what;
        EXPECT_EQ(Roster[ICQ].Name[0], "a") << c.what;
        std::printf("%s: %.3f times the file's size\n", c.what, used / double(fileSize));
    }
}

TEST_F(SettingsFileTest, EntriesAreWholeWhereverAPieceOfTheFileEnds) {
    // The reader takes the file in pieces of 64 KiB. Sliding two entries over
    // the end of the first piece puts it inside each key, each value and
    // between the CR and the LF of a line end, between the two bytes of a
    // Japanese character and inside a quoted field, for each kind of line end.
    const size_t piece = 64 * 1024;
    // A CR alone has to end a line as well, which makes the end of a piece right after a CR the
    // hard case: only the next piece tells whether an LF belongs to it.
    for (const std::string eol : {"\r\n", "\n", "\r"}) {
        const std::string entries = "ICQNum=12345" + eol + "ICQName=\x91\xBE\x98\x59x" + eol +
                                    "  \"YahooNum=y,z\"dropped" + eol + "YahooName=Y" + eol;
        for (size_t shift = 0; shift <= entries.size(); ++shift) {
            ClearRoster();
            // The end of the piece falls entries.size() - shift - eol.size() bytes into the
            // entries. With CR LF the entries take 67 bytes, so shift 0 gives 65443 bytes of junk
            // and a cut at byte 65, before the last line end. Shift 65 cuts right before the first
            // key, and shift 67 before the line end of the junk.
            const size_t junk = piece - Header.size() - entries.size() + shift;
            Load(Header + std::string(junk, 'j') + eol + entries);
            // Names the line end by its length and the code of its first character, since the
            // characters themselves would break up the message: 2/13 is CR LF, 1/10 is LF and 1/13
            // is CR.
            const std::string what = "line end " + std::to_string(eol.size()) + "/" +
                                     std::to_string(eol[0]) + ", shift " + std::to_string(shift);
            EXPECT_EQ(Entries(ICQ), (std::vector<Entry>{{"12345", "太郎x"}})) << what;
            EXPECT_EQ(Entries(Yahoo), (std::vector<Entry>{{"y,z", "Y"}})) << what;
        }
    }
}

TEST_F(SettingsFileTest, SaveSettingsWritesBesideTheProgram) {
    std::string real = ProgramDirectory();
    EXPECT_EQ(real, std::filesystem::read_symlink("/proc/self/exe").parent_path().string());
    std::string cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    EXPECT_EQ(ProgramDirectory(), real);  // independent of the current directory
    std::filesystem::current_path(cwd);

    ScratchDir program;
    OverrideProgramDirectory(program.path());
    AddContact(ICQ, "1", "a");
    const FileOutcome result = SaveSettings();
    OverrideProgramDirectory(real);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(ReadFile(program.file("mb.inf")), Header + "ICQNum=1\r\nICQName=a\r\n");
}

/// A failed save reports the file and the reason and leaves the old bytes.
TEST_F(SettingsFileTest, FailedSaveKeepsTheOldFile) {
    const std::string old = Header + "ICQNum=1\r\nICQName=old\r\n";
    AddContact(ICQ, "2", "new");
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::function<void()> undo;
        FileOutcome refused;
    };
    const Case cases[] = {
        {"a link into a directory that does not exist",
         [&] {
             std::filesystem::remove(dir.file("mb.inf"));
             std::filesystem::create_symlink("missing/mb.inf", dir.file("mb.inf"));
         },
         [&] { std::filesystem::remove(dir.file("mb.inf")); },
         FileOutcome::Failure(FileFailure::System, ENOENT, dir.file("mb.inf"),
                              dir.file("missing/mb.inf"))},
        {"a directory with something in it named mb.inf",
         [&] {
             std::filesystem::remove(dir.file("mb.inf"));
             std::filesystem::create_directory(dir.file("mb.inf"));
             WriteFile(dir.file("mb.inf/keep"), "x");
         },
         [&] { std::filesystem::remove_all(dir.file("mb.inf")); },
         FileOutcome::Failure(FileFailure::NotRegularFile, 0, dir.file("mb.inf"))},
    };
    for (const Case& c : cases) {
        WriteFile(dir.file("mb.inf"), old);
        c.arrange();
        EXPECT_EQ(SaveSettingsIn(dir.path()), c.refused) << c.what;
        if (std::filesystem::is_regular_file(dir.file("mb.inf"))) {
            EXPECT_EQ(ReadFile(dir.file("mb.inf")), old) << c.what;
        }
        c.undo();
    }
    // Once the obstacle is gone, the next save succeeds and leaves nothing else.
    ASSERT_TRUE(SaveSettingsIn(dir.path()).ok());
    EXPECT_EQ(ReadFile(dir.file("mb.inf")), Header + "ICQNum=2\r\nICQName=new\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST_F(SettingsFileTest, WriteCutShortByTheFileSizeLimitKeepsTheOldFile) {
    const std::string old = Header + "ICQNum=1\r\nICQName=old\r\n";
    WriteFile(dir.file("mb.inf"), old);
    for (int i = 0; i < 40; ++i) AddContact(ICQ, std::to_string(i), std::string(100, 'n'));
    int status = test::RunInChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {200, 200};
        setrlimit(RLIMIT_FSIZE, &limit);
        return SaveSettingsIn(dir.path()) == SystemFailure(EFBIG, dir.file("mb.inf")) ? 0 : 1;
    });
    EXPECT_EQ(status, 0) << "the save must report the failure";
    EXPECT_EQ(ReadFile(dir.file("mb.inf")), old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

/// A settings file kept elsewhere through a symbolic link (a folder of
/// dotfiles): the save replaces the file at the end of the links, in its own
/// directory, and the link stays as it was. A link to a file that does not
/// exist yet makes the save create that file.
TEST_F(SettingsFileTest, ALinkedSettingsFileStaysALink) {
    const std::string old = Header + "ICQNum=1\r\nICQName=old\r\n";
    const std::string saved = Header + "ICQNum=2\r\nICQName=new\r\n";
    ScratchDir elsewhere;
    struct Case {
        const char* what;
        std::string link;    // what mb.inf points to
        std::string target;  // the file at the end of the links
        bool targetExists;
    };
    const Case cases[] = {
        {"a relative link", "dotfiles/mb.inf", dir.file("dotfiles/mb.inf"), true},
        {"a relative link upwards",
         "../" + std::filesystem::path(elsewhere.path()).filename().string() + "/kept.inf",
         elsewhere.file("kept.inf"), true},
        {"an absolute link", elsewhere.file("kept.inf"), elsewhere.file("kept.inf"), true},
        {"a link to a link", "second", elsewhere.file("kept.inf"), true},
        {"a link to a missing file", elsewhere.file("new.inf"), elsewhere.file("new.inf"), false},
    };
    std::filesystem::create_directory(dir.file("dotfiles"));
    for (const Case& c : cases) {
        ClearRoster();
        AddContact(ICQ, "2", "new");
        std::filesystem::remove(dir.file("mb.inf"));
        std::filesystem::remove(dir.file("second"));
        std::filesystem::remove(c.target);
        std::filesystem::create_symlink(c.link, dir.file("mb.inf"));
        if (c.link == "second") std::filesystem::create_symlink(c.target, dir.file("second"));
        if (c.targetExists) {
            WriteFile(c.target, old);
            ASSERT_EQ(chmod(c.target.c_str(), 0640), 0);
        }

        ASSERT_TRUE(SaveSettingsIn(dir.path()).ok()) << c.what;
        EXPECT_TRUE(std::filesystem::is_symlink(dir.file("mb.inf"))) << c.what;
        EXPECT_EQ(std::filesystem::read_symlink(dir.file("mb.inf")).string(), c.link) << c.what;
        EXPECT_EQ(ReadFile(c.target), saved) << c.what;
        struct stat info;
        ASSERT_EQ(stat(c.target.c_str(), &info), 0) << c.what;
        if (c.targetExists) {
            EXPECT_EQ(info.st_mode & 0777, 0640u) << c.what;
        }
        // No temporary file left beside the target or the link.
        for (const std::string& place : {dir.path(), dir.file("dotfiles"), elsewhere.path()}) {
            for (const auto& entry : std::filesystem::directory_iterator(place)) {
                EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << c.what;
                EXPECT_EQ(entry.path().string().find(".mossbright-"), std::string::npos) << c.what;
            }
        }
        ClearRoster();
        LoadSettings(dir.path());
        EXPECT_EQ(Roster[ICQ].Name[0], "new") << c.what;
    }

    // A link into a directory that does not exist: the save fails with the
    // reason and creates nothing, the link included.
    std::filesystem::remove(dir.file("mb.inf"));
    std::filesystem::create_symlink("missing/mb.inf", dir.file("mb.inf"));
    EXPECT_EQ(SaveSettingsIn(dir.path()),
              FileOutcome::Failure(FileFailure::System, ENOENT, dir.file("mb.inf"),
                                   dir.file("missing/mb.inf")));
    EXPECT_FALSE(FileExists(dir.file("missing")));
    EXPECT_EQ(std::filesystem::read_symlink(dir.file("mb.inf")).string(), "missing/mb.inf");
}

// All names in the directory, hidden ones included. They are sorted because directory iteration
// has no fixed order and the results are compared as vectors.
std::vector<std::string> Names(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

/// A save puts a regular file only where a regular file is, or where
/// nothing is: a FIFO, a device, a socket or a directory at "mb.inf" or at
/// the end of its links fails the save with a reason that names it, and the
/// node and every link stay exactly as they were.
TEST_F(SettingsFileTest, ASaveReplacesNothingButARegularFile) {
    AddContact(ICQ, "2", "new");
    ScratchDir nodes;
    const std::string node = nodes.file("node");
    struct Kind {
        const char* what;
        std::function<int(const char*)> make;
    };
    const Kind kinds[] = {
        {"a FIFO", [](const char* path) { return mkfifo(path, 0600); }},
        // The numbers of /dev/null: the node is never opened, so the device
        // behind it is never reached.
        {"a character device",
         [](const char* path) { return mknod(path, S_IFCHR | 0666, makedev(1, 3)); }},
        {"a block device",
         [](const char* path) { return mknod(path, S_IFBLK | 0600, makedev(7, 0)); }},
        {"a socket",
         [](const char* path) {
             Descriptor socket(::socket(AF_UNIX, SOCK_STREAM, 0));
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
             return bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
         }},
        {"an empty directory", [](const char* path) { return mkdir(path, 0700); }},
    };
    enum class Way { Itself, Link, LinkToLink };
    for (const Kind& kind : kinds) {
        for (Way way : {Way::Itself, Way::Link, Way::LinkToLink}) {
            const std::string what =
                std::string(kind.what) + (way == Way::Itself ? " as mb.inf"
                                          : way == Way::Link ? " behind a link"
                                                             : " behind a link to a link");
            std::filesystem::remove_all(dir.file("mb.inf"));
            std::filesystem::remove(dir.file("second"));
            std::filesystem::remove_all(node);
            const std::string end = way == Way::Itself ? dir.file("mb.inf") : node;
            ASSERT_EQ(kind.make(end.c_str()), 0) << what << ": " << std::strerror(errno);
            if (way == Way::Link) std::filesystem::create_symlink(node, dir.file("mb.inf"));
            if (way == Way::LinkToLink) {
                std::filesystem::create_symlink(node, dir.file("second"));
                std::filesystem::create_symlink("second", dir.file("mb.inf"));
            }
            const std::string before = test::NodeSnapshot(end);
            const std::vector<std::string> namesBefore = Names(dir.path());

            const FileOutcome result = SaveSettingsIn(dir.path());
            EXPECT_EQ(result,
                      FileOutcome::Failure(FileFailure::NotRegularFile, 0, dir.file("mb.inf"),
                                           way == Way::Itself ? "" : node))
                << what;
            // What the user is told names the node, which "mb.inf" alone
            // would not.
            const std::string expected =
                way == Way::Itself ? "not a regular file" : node + ": not a regular file";
            EXPECT_EQ(result.Text(), expected) << what;
            EXPECT_EQ(test::NodeSnapshot(end), before) << what << ": the node was replaced";
            EXPECT_EQ(Names(dir.path()), namesBefore) << what;
            EXPECT_EQ(Names(nodes.path()).size(), way == Way::Itself ? 0u : 1u) << what;
            if (way == Way::Link) {
                EXPECT_EQ(std::filesystem::read_symlink(dir.file("mb.inf")).string(), node) << what;
            }
            if (way == Way::LinkToLink) {
                EXPECT_EQ(std::filesystem::read_symlink(dir.file("mb.inf")).string(), "second")
                    << what;
            }
        }
    }
}

/// The load opens "mb.inf" through the kernel, which follows 40 links and
/// fails the 41st, counting the links of directories on the way as well. A
/// save gives up exactly where the load does: it never refuses a file the
/// load reads, and never writes one the next start could not read.
TEST_F(SettingsFileTest, ASaveFollowsLinksExactlyAsFarAsTheLoad) {
    const std::string old = Header + "ICQNum=1\r\nICQName=old\r\n";
    const std::string saved = Header + "ICQNum=2\r\nICQName=new\r\n";
    struct Case {
        int links;        // links of files, "mb.inf" included
        bool throughHop;  // each link's text passes a link of a directory
        bool works;       // 40 links in all, as the kernel counts them, or fewer
    };
    // Through the directory link each link of a file costs two: with n of
    // them, 2n links in all.
    const Case cases[] = {
        {1, false, true},   {39, false, true}, {40, false, true}, {41, false, false},
        {45, false, false}, {20, true, true},  {21, true, false},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.links) + " links" +
                                 (c.throughHop ? " through a linked directory" : "");
        std::filesystem::remove_all(dir.file("mb.inf"));
        std::filesystem::remove_all(dir.file("chain"));
        std::filesystem::create_directory(dir.file("chain"));
        std::filesystem::create_directory_symlink(".", dir.file("chain/hop"));
        const std::string via = c.throughHop ? "hop/" : "";
        // mb.inf -> chain/[hop/]1 -> [hop/]2 -> ... -> [hop/]file
        std::filesystem::create_symlink("chain/" + via + (c.links == 1 ? "file" : "1"),
                                        dir.file("mb.inf"));
        for (int i = 1; i < c.links; ++i) {
            const std::string next = i + 1 == c.links ? "file" : std::to_string(i + 1);
            std::filesystem::create_symlink(via + next, dir.file("chain/" + std::to_string(i)));
        }
        const std::string file = dir.file("chain/file");
        WriteFile(file, old);

        ClearRoster();
        LoadSettings(dir.path());
        EXPECT_EQ(Roster[ICQ].Count, c.works ? 1 : 0) << what << ": the load";

        ClearRoster();
        AddContact(ICQ, "2", "new");
        const FileOutcome result = SaveSettingsIn(dir.path());
        EXPECT_EQ(result.ok(), c.works) << what << ": " << result.Text();
        EXPECT_EQ(ReadFile(file), c.works ? saved : old) << what;
        if (!c.works) {
            EXPECT_EQ(result.kind(), FileFailure::System) << what;
            EXPECT_EQ(result.code(), ELOOP) << what;
        }
        EXPECT_TRUE(std::filesystem::is_symlink(dir.file("mb.inf"))) << what;
        EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"chain", "mb.inf"})) << what;
        EXPECT_EQ(Names(dir.file("chain")).size(), static_cast<size_t>(c.links + 1)) << what;
    }
}

}  // namespace
}  // namespace mossbright
