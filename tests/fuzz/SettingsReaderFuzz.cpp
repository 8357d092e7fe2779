// Arbitrary bytes as "mb.inf", read by LoadSettings into an empty roster: the
// reader must not crash, must build exactly the roster the format's rules
// give for those bytes, must leave the file as it was and must keep every
// value valid UTF-8.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "SettingsModel.h"
#include "roster/Roster.h"
#include "roster/SettingsFile.h"

namespace {

// Decodes one sequence per round: the lead byte fixes the length, with 0 for a byte that cannot
// start one. Empty text is valid.
bool ValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        auto lead = static_cast<unsigned char>(text[i]);
        int length = lead < 0x80                   ? 1
                     : lead >= 0xC2 && lead < 0xE0 ? 2
                     : lead >= 0xE0 && lead < 0xF0 ? 3
                     : lead >= 0xF0 && lead < 0xF5 ? 4
                                                   : 0;
        if (length == 0 || i + length > text.size()) return false;
        // The shifted mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for lengths 2 to 4.
        // E7 94 B0 starts as 7, becomes 0x1D4 and ends as 0x7530.
        std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = code << 6 | (next & 0x3F);
        }
        // The least code point that needs each length, indexed by length. E0 80 80 decodes to 0,
        // below 0x800, and is refused as overlong.
        static constexpr std::uint32_t Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < Smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000))
            return false;
        i += length;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mossbright;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string& dir = fuzz::FuzzDir();
    const std::string path = dir + "/" + SettingsFileName;
    fuzz::WriteAll(path, bytes);

    // Roster outlives a single run, so entries from an earlier input must go before LoadSettings
    // fills it.
    ClearRoster();
    LoadSettings(dir);

    FUZZ_CHECK(fuzz::ReadAll(path) == bytes);
    fuzz::RosterTables actual = Roster;
    std::string difference = fuzz::Difference(actual, fuzz::ExpectedRoster(bytes));
    if (!difference.empty()) {
        std::fputs(difference.c_str(), stderr);
        FUZZ_CHECK(difference.empty());
    }
    // The expected values come out of Cp932ToUtf8 as well, so equality alone does not show that
    // they are valid UTF-8.
    for (const ContactTable& table : actual) {
        FUZZ_CHECK(table.Count >= 0 && table.Count <= SlotCount);
        for (int i = 0; i < SlotCount; ++i) {
            FUZZ_CHECK(ValidUtf8(table.Num[i]));
            FUZZ_CHECK(ValidUtf8(table.Name[i]));
        }
    }
    ClearRoster();
    return 0;
}
