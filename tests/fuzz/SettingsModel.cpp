/*
 * Turns a roster into the settings text expected for it, turns settings text into a roster, and
 * words the differences between two rosters. Reading goes from bytes to lines to fields; each
 * field is matched against the per-network keys and its value converted from CP932 to UTF-8.
 * Writing uses the same key tables in the other direction. The line and field views point into the
 * caller's bytes, which must stay alive until the values are converted.
 */
#include "SettingsModel.h"

#include <vector>

#include "roster/Cp932.h"

namespace mossbright::fuzz {
namespace {

/// "Mossbright用設定ファイル" in Shift-JIS, spelt out byte by byte so that the
/// header does not depend on the converter under test.
constexpr std::string_view Header =
    "Mossbright\x97\x70\x90\xDD\x92\xE8\x83\x74\x83\x40\x83\x43\x83\x8B";

// Indexed by network number, as NameKeys is, so both tables must keep the same order. The equals
// sign belongs to the key: cutting off the key's size leaves just the value.
constexpr std::array<std::string_view, NetworkCount> NumKeys = {
    "ICQNum=", "YahooNum=", "OdigoNum="};
constexpr std::array<std::string_view, NetworkCount> NameKeys = {
    "ICQName=", "YahooName=", "OdigoName="};

std::vector<std::string_view> Lines(std::string_view bytes) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r' && bytes[i] != '\n') continue;
        lines.push_back(bytes.substr(start, i - start));
        // CR LF is one line end; without this skip the LF would add an empty line. "a\r\nb" gives
        // two lines, "a\n\nb" three.
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // Takes a last line that has no line end; bytes that stop right after one add no empty line.
    if (start < bytes.size()) lines.push_back(bytes.substr(start));
    return lines;
}

std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    for (;;) {
        while (pos < line.size() && line[pos] == ' ') ++pos;
        std::size_t comma;
        if (pos < line.size() && line[pos] == '"') {
            std::size_t close = line.find('"', pos + 1);
            std::size_t end = close == std::string_view::npos ? line.size() : close;
            fields.push_back(line.substr(pos + 1, end - pos - 1));
            // Searching from the closing quote keeps commas inside the quotes from splitting:
            // "a,b"x, c gives a,b and then c. With no closing quote, end is the line's size, no
            // comma is found and the field is the last.
            comma = line.find(',', end);
        } else {
            comma = line.find(',', pos);
            std::size_t end = comma == std::string_view::npos ? line.size() : comma;
            fields.push_back(line.substr(pos, end - pos));
        }
        if (comma == std::string_view::npos) return fields;
        pos = comma + 1;
    }
}

std::string Quoted(const std::string& value) {
    static constexpr char Hex[] = "0123456789abcdef";
    std::string text = "\"";
    for (unsigned char c : value) {
        // The unsigned type matters: bytes from 0x80 up must stay positive to be escaped and to
        // index Hex.
        if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"') {
            text += static_cast<char>(c);
        } else {
            text += "\\x";
            text += Hex[c >> 4];
            text += Hex[c & 0xF];
        }
    }
    return text + "\"";
}

bool HasKey(std::string_view field, std::string_view key) {
    return field.substr(0, key.size()) == key;
}

}  // namespace

std::string ExpectedFileBytes(const RosterTables& roster) {
    std::string bytes = std::string(Header) + "\r\n";
    for (int n = 0; n < NetworkCount; ++n) {
        for (int i = 0; i < roster[n].Count; ++i) {
            bytes += std::string(NumKeys[n]) + Utf8ToCp932(roster[n].Num[i]) + "\r\n";
            bytes += std::string(NameKeys[n]) + Utf8ToCp932(roster[n].Name[i]) + "\r\n";
        }
    }
    return bytes;
}

RosterTables ExpectedRoster(std::string_view bytes) {
    RosterTables roster{};
    for (std::string_view line : Lines(bytes)) {
        for (std::string_view field : Fields(line)) {
            for (int n = 0; n < NetworkCount; ++n) {
                ContactTable& table = roster[n];
                bool num = HasKey(field, NumKeys[n]);
                bool name = HasKey(field, NameKeys[n]);
                if (!num && !name) continue;
                // Tested before either write, because Count is the index of the slot to fill and
                // SlotCount lies one past the last.
                if (table.Count == SlotCount) return roster;
                if (num) {
                    // Count stays put until a name completes the entry. A second number before the
                    // name therefore replaces the first, and a number with no name after it
                    // remains in the slot just past the entries.
                    table.Num[table.Count] = Cp932ToUtf8(field.substr(NumKeys[n].size()));
                } else {
                    table.Name[table.Count] = Cp932ToUtf8(field.substr(NameKeys[n].size()));
                    ++table.Count;
                }
            }
        }
    }
    return roster;
}

std::string Difference(const RosterTables& actual, const RosterTables& expected) {
    std::string text;
    for (int n = 0; n < NetworkCount; ++n) {
        if (actual[n].Count != expected[n].Count) {
            text += "network " + std::to_string(n) + ": Count " + std::to_string(actual[n].Count) +
                    ", expected " + std::to_string(expected[n].Count) + "\n";
        }
        // Runs over all slots rather than up to Count, so that a number left without a name is
        // compared too.
        for (int i = 0; i < SlotCount; ++i) {
            if (actual[n].Num[i] == expected[n].Num[i] &&
                actual[n].Name[i] == expected[n].Name[i]) {
                continue;
            }
            const std::string where = "network " + std::to_string(n) + " slot " + std::to_string(i);
            if (actual[n].Num[i] != expected[n].Num[i]) {
                text += where + ": Num " + Quoted(actual[n].Num[i]) + ", expected " +
                        Quoted(expected[n].Num[i]) + "\n";
            }
            if (actual[n].Name[i] != expected[n].Name[i]) {
                text += where + ": Name " + Quoted(actual[n].Name[i]) + ", expected " +
                        Quoted(expected[n].Name[i]) + "\n";
            }
        }
    }
    return text;
}

}  // namespace mossbright::fuzz
