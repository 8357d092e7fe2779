// Bytes decide a roster; SaveSettings writes it, LoadSettings reads it back
// into an empty roster, and WritePages turns it into the three pages.
//
// Input: three bytes giving each network's Count (modulo 52), then the
// values separated by NUL bytes: identifier and name of every entry, network
// by network, then one leftover identifier per network for slot Count (which
// must not be written). Missing values are empty; any byte but NUL may occur
// in a value, commas, quotes, blanks, CR, LF and invalid UTF-8 included.
//
// Checked: the file holds exactly the bytes the format gives for the roster
// and nothing else is left in its directory; the roster read back is the one
// the format's field rules give for those bytes, and the original itself
// whenever no value is cut or changed by those rules; every page has the
// fixed markup and, per contact, one image address whose identifier is
// percent-encoded and a name with every markup character escaped.

#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "SettingsModel.h"
#include "pages/IndicatorHosts.h"
#include "pages/StatusPages.h"
#include "roster/Cp932.h"
#include "roster/Roster.h"
#include "roster/SettingsFile.h"

namespace {

using namespace mossbright;

fuzz::RosterTables Decode(std::string_view bytes) {
    fuzz::RosterTables roster{};
    std::string_view counts = bytes.substr(0, NetworkCount);
    bytes.remove_prefix(counts.size());
    std::vector<std::string> values;
    while (!bytes.empty()) {
        std::size_t end = bytes.find('\0');
        values.emplace_back(bytes.substr(0, end));
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    }
    std::size_t next = 0;
    auto take = [&] { return next < values.size() ? values[next++] : std::string(); };
    for (std::size_t n = 0; n < counts.size(); ++n) {
        roster[n].Count =
            static_cast<std::int16_t>(static_cast<unsigned char>(counts[n]) % (SlotCount + 1));
        for (int i = 0; i < roster[n].Count; ++i) {
            roster[n].Num[i] = take();
            roster[n].Name[i] = take();
        }
    }
    for (ContactTable& table : roster) {
        if (table.Count < SlotCount) table.Num[table.Count] = take();
    }
    return roster;
}

/// Whether the format carries `value` through a save and a load unchanged.
bool Survives(const std::string& value) {
    // Blanks and quotes at the start of a value stand after the key, inside
    // the field, so only a field end or the code page can change a value.
    return value.find_first_of(",\r\n") == std::string::npos &&
           Cp932ToUtf8(Utf8ToCp932(value)) == value;
}

bool AllSurvive(const fuzz::RosterTables& roster) {
    for (const ContactTable& table : roster) {
        for (int i = 0; i < table.Count; ++i) {
            if (!Survives(table.Num[i]) || !Survives(table.Name[i])) return false;
        }
    }
    return true;
}

/// Only the entries, as a sound roster holds them: leftovers past Count are
/// never written, so they cannot come back.
fuzz::RosterTables Entries(const fuzz::RosterTables& roster) {
    fuzz::RosterTables entries{};
    for (int n = 0; n < NetworkCount; ++n) {
        entries[n].Count = roster[n].Count;
        for (int i = 0; i < roster[n].Count; ++i) {
            entries[n].Num[i] = roster[n].Num[i];
            entries[n].Name[i] = roster[n].Name[i];
        }
    }
    return entries;
}

std::vector<std::string> DirectoryNames(const std::string& dir) {
    std::vector<std::string> names;
    DIR* stream = opendir(dir.c_str());
    FUZZ_CHECK(stream != nullptr);
    while (dirent* entry = readdir(stream)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(stream);
    return names;
}

void CheckSame(const fuzz::RosterTables& actual, const fuzz::RosterTables& expected) {
    std::string difference = fuzz::Difference(actual, expected);
    if (!difference.empty()) std::fputs(difference.c_str(), stderr);
    FUZZ_CHECK(difference.empty());
}

/// Reads `text` from the front of `page`, or fails.
void Expect(std::string_view& page, std::string_view text) {
    FUZZ_CHECK(page.substr(0, text.size()) == text);
    page.remove_prefix(text.size());
}

bool UpperHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

bool Unreserved(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

/// Reads a percent-encoded query value and returns the bytes it stands for.
std::string ReadQueryValue(std::string_view& page) {
    std::string bytes;
    while (!page.empty()) {
        if (Unreserved(page[0])) {
            bytes += page[0];
            page.remove_prefix(1);
        } else if (page[0] == '%' && page.size() >= 3 && UpperHex(page[1]) && UpperHex(page[2])) {
            bytes +=
                static_cast<char>(std::strtol(std::string(page.substr(1, 2)).c_str(), nullptr, 16));
            page.remove_prefix(3);
        } else {
            break;
        }
    }
    return bytes;
}

std::size_t Occurrences(std::string_view text, std::string_view what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string_view::npos;
         at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

/// Checks a name as page text: no markup character of its own, every "&"
/// starting a character reference, one reference per markup character of
/// the name.
void CheckNameText(std::string_view text, const std::string& name) {
    FUZZ_CHECK(text.find_first_of("<>\"'") == std::string_view::npos);
    for (std::size_t at = text.find('&'); at != std::string_view::npos;
         at = text.find('&', at + 1)) {
        std::string_view rest = text.substr(at + 1);
        bool named = rest.starts_with("amp;") || rest.starts_with("lt;") ||
                     rest.starts_with("gt;") || rest.starts_with("quot;");
        std::size_t digits = rest.starts_with("#") ? rest.find_first_not_of("0123456789", 1) : 0;
        bool numeric = digits > 1 && digits != std::string_view::npos && rest[digits] == ';';
        FUZZ_CHECK(named || numeric);
    }
    const std::pair<char, std::string_view> references[] = {
        {'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}, {'\'', "&#39;"}};
    for (const auto& [c, reference] : references) {
        FUZZ_CHECK(Occurrences(text, reference) == Occurrences(name, std::string_view(&c, 1)));
    }
}

struct Style {
    std::string_view body, imageStart, host, pathAndKey, imageEnd;
};

constexpr Style Styles[NetworkCount] = {
    {"<body text=\"#000084\" bgcolor=\"#c6c3c6\" topmargin=\"0\" leftmargin=\"0\">",
     "<img src =http://", ICQIndicatorHost, "/scripts/online.dll?icq=", "&img=5>"},
    {"<body text=\"#000000\" bgcolor=\"#c6dfc6\" topmargin=\"0\" leftmargin=\"0\">",
     "<img src =\"http://", YahooIndicatorHost, "/online?u=", "&m=g&t=0\"> "},
    {"<body text=\"#ffffff\" bgcolor=\"#3165a5\" topmargin=\"0\" leftmargin=\"0\">",
     "<img src =\"http://", OdigoIndicatorHost,
     "/share/servlets/isOnline?userId=", "&pId=odigo_japan&design=1&tool=indicator\"> "},
};

void CheckPage(Network network, std::string_view page, const ContactTable& table) {
    const Style& style = Styles[network];
    Expect(
        page,
        "<HTML><HEAD><META HTTP-EQUIV=\"Content-Type\" content=\"text/html; CHARSET=X-SJIS\">\r\n");
    Expect(page, style.body);
    Expect(page, "\r\n");
    for (int i = 0; i < table.Count; ++i) {
        Expect(page, style.imageStart);
        Expect(page, style.host);
        Expect(page, style.pathAndKey);
        FUZZ_CHECK(ReadQueryValue(page) == Utf8ToCp932(table.Num[i]));
        Expect(page, style.imageEnd);
        std::size_t end = page.find('<');
        FUZZ_CHECK(end != std::string_view::npos);
        CheckNameText(page.substr(0, end), table.Name[i]);
        page.remove_prefix(end);
        Expect(page, "<br>\r\n");
    }
    Expect(page, "</body></html>\r\n");
    FUZZ_CHECK(page.empty());
}

const std::string& SettingsDir() {
    static const std::string dir = [] {
        std::string settings = fuzz::FuzzDir() + "/settings";
        std::string runtime = fuzz::FuzzDir() + "/runtime";
        FUZZ_CHECK(mkdir(settings.c_str(), 0700) == 0 && mkdir(runtime.c_str(), 0700) == 0);
        // The pages go to the private directory under XDG_RUNTIME_DIR.
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        return settings;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& dir = SettingsDir();
    const fuzz::RosterTables original = Decode({reinterpret_cast<const char*>(data), size});

    Roster = original;
    FUZZ_CHECK(SaveSettingsIn(dir).ok());
    const std::string saved = fuzz::ReadAll(dir + "/" + SettingsFileName);
    FUZZ_CHECK(saved == fuzz::ExpectedFileBytes(original));
    FUZZ_CHECK(DirectoryNames(dir) == std::vector<std::string>{SettingsFileName});

    ClearRoster();
    LoadSettings(dir);
    const fuzz::RosterTables loaded = Roster;
    CheckSame(loaded, fuzz::ExpectedRoster(saved));
    if (AllSurvive(original)) {
        CheckSame(loaded, Entries(original));
        FUZZ_CHECK(SaveSettingsIn(dir).ok());
        FUZZ_CHECK(fuzz::ReadAll(dir + "/" + SettingsFileName) == saved);
    }

    Roster = original;
    FUZZ_CHECK(WritePages().ok());
    for (Network network : AllNetworks) {
        CheckPage(network, fuzz::ReadAll(PagePath(network)), original[network]);
    }
    ClearRoster();
    return 0;
}
