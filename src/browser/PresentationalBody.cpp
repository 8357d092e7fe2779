#include "browser/PresentationalBody.h"

#include <cctype>
#include <string>
#include <utility>

namespace mossbright {
namespace {

/// Whether `value` is a plain colour token (a name or #rgb), so that it can
/// go into a declaration as it is.
bool IsColourToken(const char* value) {
    if (!value || !*value) return false;
    for (const char* c = value; *c; ++c) {
        if (!std::isalnum(static_cast<unsigned char>(*c)) && *c != '#') return false;
    }
    return true;
}

/// A margin attribute's pixels; -1 unless it is a plain number.
int MarginPixels(const char* value) {
    if (!value || !*value) return -1;
    int pixels = 0;
    for (const char* c = value; *c; ++c) {
        if (!std::isdigit(static_cast<unsigned char>(*c)) || pixels > 100000) return -1;
        pixels = pixels * 10 + (*c - '0');
    }
    return pixels;
}

}  // namespace

void PresentationalBody::parse_attributes() {
    litehtml::el_body::parse_attributes();
    std::string style;
    const char* background = get_attr("bgcolor");
    if (IsColourToken(background)) style += std::string("background-color:") + background + ";";
    const char* text = get_attr("text");
    if (IsColourToken(text)) style += std::string("color:") + text + ";";
    const std::pair<const char*, const char*> sides[] = {
        {"topmargin", "margin-top"},    {"topmargin", "margin-bottom"},
        {"leftmargin", "margin-left"},  {"leftmargin", "margin-right"},
        {"marginheight", "margin-top"}, {"marginheight", "margin-bottom"},
        {"marginwidth", "margin-left"}, {"marginwidth", "margin-right"},
    };
    for (const auto& [attribute, property] : sides) {
        const int pixels = MarginPixels(get_attr(attribute));
        if (pixels >= 0) style += std::string(property) + ":" + std::to_string(pixels) + "px;";
    }
    if (!style.empty()) add_style(style, "");
}

}  // namespace mossbright
