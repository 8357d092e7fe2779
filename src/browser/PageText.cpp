/*
 * Decodes page bytes from CP932, then swaps NULs out of the resulting UTF-8.
 */
#include "browser/PageText.h"

#include "roster/Cp932.h"

namespace mossbright {

std::string PageTextToUtf8(std::string_view bytes) {
    std::string utf8 = Cp932ToUtf8(bytes);
    std::string text;
    text.reserve(utf8.size());
    for (char c : utf8) {
        // Multibyte UTF-8 sequences contain no zero byte, so this splits no character.
        if (c == '\0') {
            text += "\xEF\xBF\xBD";
        } else {
            text += c;
        }
    }
    return text;
}

}  // namespace mossbright
