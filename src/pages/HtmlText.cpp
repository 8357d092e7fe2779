/*
 * Turns UTF-8 text into CP932 fit for a page or an address. Both functions convert through
 * Utf8ToCp932, but page text is escaped before the conversion, while a query value is converted
 * first and its resulting bytes are encoded.
 */
#include "pages/HtmlText.h"

#include "roster/Cp932.h"

namespace mossbright {
namespace {

const char* Reference(char c) {
    switch (c) {
        case '&':
            return "&amp;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        case '"':
            return "&quot;";
        case '\'':
            return "&#39;";
        default:
            return nullptr;
    }
}

bool Unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

}  // namespace

std::string HtmlTextCp932(std::string_view utf8) {
    // The five characters are ASCII, so escaping the UTF-8 text before the
    // conversion cannot split a character.
    std::string escaped;
    escaped.reserve(utf8.size());
    for (char c : utf8) {
        const char* reference = Reference(c);
        if (reference != nullptr) {
            escaped += reference;
        } else {
            escaped += c;
        }
    }
    // The references made here come after the escaping, so their own "&" is not escaped again:
    // code 233 becomes "&#233;".
    return Utf8ToCp932(escaped, [](char32_t code) { return "&#" + std::to_string(code) + ";"; });
}

std::string QueryValueCp932(std::string_view utf8) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (char c : Utf8ToCp932(utf8)) {
        // Unsigned, so that the shift gives an index from 0 to 15 for high bytes too: 0x82 becomes
        // "%82".
        auto byte = static_cast<unsigned char>(c);
        if (Unreserved(byte)) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += Hex[byte >> 4];
            encoded += Hex[byte & 0xF];
        }
    }
    return encoded;
}

}  // namespace mossbright
