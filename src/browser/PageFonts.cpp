#include "browser/PageFonts.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/Owned.h"

namespace mossbright {
namespace {

using FontDescriptionRef = Owned<PangoFontDescription, pango_font_description_free>;
using FontMetricsRef = Owned<PangoFontMetrics, pango_font_metrics_unref>;

/// A font as the engine holds it: the description pango draws with and the
/// line's metrics.
struct Font {
    FontDescriptionRef description;
    int ascent = 0;
    int descent = 0;
    unsigned decoration = 0;
};

Font* FontOf(litehtml::uint_ptr handle) {
    return reinterpret_cast<Font*>(handle);
}

/// A family list as CSS writes it ("DejaVu Sans", sans-serif) in the form
/// fontconfig takes (DejaVu Sans,Sans), so that glyphs missing from the first
/// family come from the next.
std::string PangoFamilies(const char* css) {
    std::string families;
    std::string name;
    auto flush = [&] {
        const auto first = name.find_first_not_of(" \t\"'");
        const auto last = name.find_last_not_of(" \t\"'");
        std::string trimmed =
            first == std::string::npos ? "" : name.substr(first, last - first + 1);
        if (trimmed == "sans-serif") trimmed = "Sans";
        if (trimmed == "serif") trimmed = "Serif";
        if (trimmed == "monospace") trimmed = "Monospace";
        if (!trimmed.empty()) families += (families.empty() ? "" : ",") + trimmed;
        name.clear();
    };
    for (const char* c = css ? css : ""; *c; ++c) {
        if (*c == ',') {
            flush();
        } else {
            name += *c;
        }
    }
    flush();
    return families.empty() ? "Sans" : families;
}

int PangoPixels(int units) {
    return (units + PANGO_SCALE / 2) / PANGO_SCALE;
}

}  // namespace

PageFonts::PageFonts()
    : context_(pango_font_map_create_context(pango_cairo_font_map_get_default())) {
    pango_cairo_context_set_resolution(context_.get(), Dpi);
    // Full hinting rather than the desktop's usual slight hinting, with
    // which FreeType and HarfBuzz each map the whole font file.
    const Owned<cairo_font_options_t, cairo_font_options_destroy> options(
        cairo_font_options_create());
    cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_FULL);
    pango_cairo_context_set_font_options(context_.get(), options.get());
    layout_.reset(pango_layout_new(context_.get()));
}

litehtml::uint_ptr PageFonts::Create(const char* faceName, int size, int weight,
                                     litehtml::font_style italic, unsigned int decoration,
                                     litehtml::font_metrics* fm) {
    auto font = std::make_unique<Font>();
    font->description.reset(pango_font_description_new());
    PangoFontDescription* description = font->description.get();
    pango_font_description_set_family(description, PangoFamilies(faceName).c_str());
    pango_font_description_set_absolute_size(description, size * PANGO_SCALE);
    pango_font_description_set_weight(description, static_cast<PangoWeight>(weight));
    pango_font_description_set_style(
        description, italic == litehtml::fontStyleItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    font->decoration = decoration;
    // The line's metrics are those of the first family, as browsers take
    // them from the primary font; fallback glyphs fit into them.
    const GObjectRef<PangoFont> primary(pango_context_load_font(context_.get(), description));
    if (primary) {
        const FontMetricsRef metrics(pango_font_get_metrics(primary.get(), nullptr));
        font->ascent = PangoPixels(pango_font_metrics_get_ascent(metrics.get()));
        font->descent = PangoPixels(pango_font_metrics_get_descent(metrics.get()));
    } else {
        font->ascent = size;
        font->descent = size / 4;
    }
    if (fm) {
        fm->ascent = font->ascent;
        fm->descent = font->descent;
        fm->height = font->ascent + font->descent;
        fm->x_height = font->ascent / 2;
        fm->draw_spaces = decoration != 0;
    }
    return reinterpret_cast<litehtml::uint_ptr>(font.release());
}

void PageFonts::Delete(litehtml::uint_ptr font) {
    std::unique_ptr<Font> deleted(FontOf(font));
}

int PageFonts::TextWidth(const char* text, litehtml::uint_ptr font) {
    int width = 0;
    pango_layout_get_pixel_size(LayoutFor(text, font), &width, nullptr);
    return width;
}

void PageFonts::Draw(cairo_t* cr, const char* text, litehtml::uint_ptr handle,
                     const litehtml::position& pos) {
    const Font* font = FontOf(handle);
    PangoLayout* layout = LayoutFor(text, handle);
    const int baseline = pos.y + font->ascent;
    cairo_move_to(cr, pos.x, baseline);
    pango_cairo_show_layout_line(cr, pango_layout_get_line_readonly(layout, 0));
    int width = 0;
    pango_layout_get_pixel_size(layout, &width, nullptr);
    auto rule = [&](int y) {
        cairo_rectangle(cr, pos.x, y, width, 1);
        cairo_fill(cr);
    };
    if (font->decoration & litehtml::font_decoration_underline) rule(baseline + 1);
    if (font->decoration & litehtml::font_decoration_linethrough) {
        rule(baseline - font->ascent / 3);
    }
    if (font->decoration & litehtml::font_decoration_overline) rule(pos.y);
}

// The engine itself breaks lines only at blanks and around CJK ideographs,
// so a name in kana, or a Latin word running into Japanese, would never wrap
// and would be drawn past the pane's edge. Pango finds the break
// opportunities of the Unicode line-breaking rules, which the browsers
// follow; each piece between two of them is one word here.
void PageFonts::SplitText(const char* text, const std::function<void(const char*)>& onWord,
                          const std::function<void(const char*)>& onSpace) {
    const int length = static_cast<int>(std::strlen(text));
    std::vector<PangoLogAttr> breaks(g_utf8_strlen(text, length) + 1);
    pango_get_log_attrs(text, length, -1, pango_language_from_string("ja"), breaks.data(),
                        static_cast<int>(breaks.size()));
    std::string word;
    const char* at = text;
    for (size_t k = 0; *at; ++k) {
        const char* next = g_utf8_next_char(at);
        const std::string character(at, next);
        if (character == " " || character == "\t" || character == "\n" || character == "\r" ||
            character == "\f") {
            if (!word.empty()) onWord(word.c_str());
            word.clear();
            onSpace(character.c_str());
        } else {
            if (breaks[k].is_line_break && !word.empty()) {
                onWord(word.c_str());
                word.clear();
            }
            word += character;
        }
        at = next;
    }
    if (!word.empty()) onWord(word.c_str());
}

PangoLayout* PageFonts::LayoutFor(const char* text, litehtml::uint_ptr handle) {
    const Font* font = FontOf(handle);
    pango_layout_set_font_description(layout_.get(), font ? font->description.get() : nullptr);
    pango_layout_set_text(layout_.get(), text ? text : "", -1);
    return layout_.get();
}

}  // namespace mossbright
