#include "browser/TextBound.h"

#include <glib.h>

namespace mossbright {

std::string BoundedForLayout(std::string_view text) {
    if (!g_utf8_validate(text.data(), gssize(text.size()), nullptr)) {
        return std::string(text.substr(0, MaxLaidOutCharacters));
    }
    const char* const end = text.data() + text.size();
    const char* at = text.data();
    std::size_t characters = 0;
    const char* cut = at;
    for (; at < end && characters < MaxLaidOutCharacters; ++characters) {
        if (characters == MaxLaidOutCharacters - 1) cut = at;
        at = g_utf8_next_char(at);
    }
    if (at >= end) return std::string(text);
    return std::string(text.data(), cut) + "…";
}

}  // namespace mossbright
