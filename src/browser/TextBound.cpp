#include "browser/TextBound.h"

#include <algorithm>

namespace mossbright {
namespace {

// Longer than any character reference HTML names ("&CounterClockwise
// ContourIntegral;" is 33), or than a numeric one.
constexpr std::size_t LongestReference = 40;

// Blanks between words are laid out as one, or not at all at a line's ends.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

bool NamesReference(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#';
}

// Where the character that starts at `at` ends: a character reference
// ("&lt;", "&#9731;") is one character, as it is on the screen.
std::size_t NextCharacter(std::string_view run, std::size_t at) {
    if (run[at] == '&') {
        std::size_t end = at + 1;
        while (end < run.size() && end - at < LongestReference && NamesReference(run[end])) ++end;
        if (end < run.size() && run[end] == ';' && end > at + 1) return end + 1;
    }
    ++at;
    while (at < run.size() && (static_cast<unsigned char>(run[at]) & 0xC0) == 0x80) ++at;
    return at;
}

}  // namespace

std::string BoundTextRuns(std::string_view html) {
    std::string bounded;
    bounded.reserve(html.size());
    std::size_t at = 0;
    while (at < html.size()) {
        if (html[at] == '<') {
            const std::size_t close = html.find('>', at);
            const std::size_t end = close == std::string_view::npos ? html.size() : close + 1;
            bounded.append(html, at, end - at);
            at = end;
            continue;
        }
        const std::size_t next = std::min(html.find('<', at), html.size());
        const std::string_view run = html.substr(at, next - at);
        // Where the last character kept before an ellipsis ends, and whether
        // the run has more characters than the bound (blanks not counted).
        std::size_t end = 0, cut = 0, characters = 0;
        const auto skipBlanks = [&run, &end] {
            while (end < run.size() && IsBlank(run[end])) ++end;
        };
        for (skipBlanks(); end < run.size() && characters < MaxRunCharacters; skipBlanks()) {
            if (characters == MaxRunCharacters - 1) cut = end;
            end = NextCharacter(run, end);
            ++characters;
        }
        if (end < run.size()) {
            bounded.append(run, 0, cut);
            bounded += "…";
        } else {
            bounded += run;
        }
        at = next;
    }
    return bounded;
}

}  // namespace mossbright
