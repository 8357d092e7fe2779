/*
 * Lays out an HTML page with litehtml, paints it with cairo and reads its text back as lines. The
 * constructor turns the page's bytes into UTF-8 and builds the document, which calls back into
 * Container for fonts, text, clipping and images. Layout must run before Draw or Lines, since it
 * computes the places both rely on. Pictures come in later through SetPicture and SetBroken; when
 * these return true the size has changed and the page needs another Layout. Container reads the
 * pictures from the PageLayout that owns it, and the document must be destroyed before both.
 */
#include "browser/PageLayout.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <litehtml.h>

// After litehtml.h, which declares what it needs.
#include <el_body.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>

#include "browser/DefaultStyle.h"
#include "browser/PageText.h"

namespace mossbright {
namespace {

/// The browsers' broken-image box when the page gives the image no size.
constexpr int BrokenSize = 20;
/// CSS pixels at the browsers' reference resolution.
constexpr double Dpi = 96.0;

/// The engine's styles and the default style sheet, parsed once.
litehtml::context& EngineContext() {
    // A function-local static is initialised once, on first use, even with several threads. The
    // context is never deleted, so it outlives each document that refers to it.
    static litehtml::context* context = [] {
        auto* made = new litehtml::context;
        made->load_master_stylesheet(DefaultStyleSheet());
        return made;
    }();
    return *context;
}

/// Whether `value` is a plain colour token (a name or #rgb), so that it can
/// go into a declaration as it is.
bool IsColourToken(const char* value) {
    if (!value || !*value) return false;
    for (const char* c = value; *c; ++c) {
        // Refusing everything but letters, digits and # keeps an attribute from ending its
        // declaration and starting another: "red;margin:0" fails at the semicolon, and
        // "rgb(1,2,3)" at the bracket. The cast is needed because isalnum is undefined for
        // negative char values.
        if (!std::isalnum(static_cast<unsigned char>(*c)) && *c != '#') return false;
    }
    return true;
}

/// A margin attribute's pixels; -1 unless it is a plain number.
int MarginPixels(const char* value) {
    if (!value || !*value) return -1;
    int pixels = 0;
    for (const char* c = value; *c; ++c) {
        // The limit is tested before the multiplication, so `pixels` never exceeds 1000009 and
        // cannot overflow an int. "12" gives 1 and then 1 * 10 + 2 = 12; "10px", "5%" and "-5" all
        // give -1.
        if (!std::isdigit(static_cast<unsigned char>(*c)) || pixels > 100000) return -1;
        pixels = pixels * 10 + (*c - '0');
    }
    return pixels;
}

/// <body> with the presentational attributes that browsers still honour:
/// bgcolor, text, and the margins of the old browsers (topmargin,
/// leftmargin, marginheight, marginwidth). As in WebKit, whose panes these
/// replace, each margin attribute sets both sides of its direction:
/// leftmargin="0" lets a line run to the pane's right edge, and
/// topmargin="0" ends the page with its last line. They count as author
/// styles that any style sheet of the page overrides, so they are added
/// after the defaults and before the page's own rules.
class PresentationalBody : public litehtml::el_body {
  public:
    using litehtml::el_body::el_body;

    void parse_attributes() override {
        litehtml::el_body::parse_attributes();
        std::string style;
        const char* background = get_attr("bgcolor");
        if (IsColourToken(background)) style += std::string("background-color:") + background + ";";
        const char* text = get_attr("text");
        if (IsColourToken(text)) style += std::string("color:") + text + ";";
        // The order matters: in CSS the later of two declarations of one property wins, so
        // marginheight beats topmargin and marginwidth beats leftmargin when a page has both.
        const std::pair<const char*, const char*> sides[] = {
            {"topmargin", "margin-top"},    {"topmargin", "margin-bottom"},
            {"leftmargin", "margin-left"},  {"leftmargin", "margin-right"},
            {"marginheight", "margin-top"}, {"marginheight", "margin-bottom"},
            {"marginwidth", "margin-left"}, {"marginwidth", "margin-right"},
        };
        for (const auto& [attribute, property] : sides) {
            const int pixels = MarginPixels(get_attr(attribute));
            // Zero is a real margin and only -1 means absent, so leftmargin="0" yields
            // margin-left:0px;margin-right:0px; in the style.
            if (pixels >= 0) style += std::string(property) + ":" + std::to_string(pixels) + "px;";
        }
        if (!style.empty()) add_style(style, "");
    }
};

// The engine holds a pointer to this as its opaque font handle. The struct has no destructor, so
// `description` has to be freed by hand, which delete_font does.
struct Font {
    PangoFontDescription* description = nullptr;
    int ascent = 0;
    int descent = 0;
    unsigned decoration = 0;
};

/// A family list as CSS writes it ("DejaVu Sans", sans-serif) in the form
/// fontconfig takes (DejaVu Sans,Sans), so that glyphs missing from the first
/// family come from the next.
std::string PangoFamilies(const char* css) {
    std::string families;
    std::string name;
    // Takes the name gathered so far, strips blanks and quotes from both ends, maps the generic
    // families and appends the rest after a comma. An empty name adds nothing, so "Arial,,serif"
    // becomes "Arial,Serif". The generic names are matched exactly, in lower case.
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
    // The last name has no comma after it, so it is still waiting here. A null or blank list
    // leaves nothing, and the result is then "Sans".
    flush();
    return families.empty() ? "Sans" : families;
}

// Rounds Pango units to the nearest pixel. With PANGO_SCALE at 1024, 12800 units (12.5 pixels)
// become 13312 / 1024 = 13. Meant for values that are not negative, as the division truncates
// towards zero.
int PangoPixels(int units) {
    return (units + PANGO_SCALE / 2) / PANGO_SCALE;
}

void SetColour(cairo_t* cr, const litehtml::web_color& colour) {
    cairo_set_source_rgba(cr, colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0,
                          colour.alpha / 255.0);
}

/// A cairo surface with the pixels of `pixbuf`, premultiplied as cairo
/// wants them.
cairo_surface_t* SurfaceOf(GdkPixbuf* pixbuf) {
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // Cairo asks for a flush before its pixels are touched directly and for mark_dirty afterwards,
    // so that it does not go on using what it knew of the old contents.
    cairo_surface_flush(surface);
    unsigned char* out = cairo_image_surface_get_data(surface);
    const int outStride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        // Both strides are in bytes and may include padding at the end of a row, so each row's
        // start is computed from `y` rather than carried on from the row before.
        const guchar* in = pixels + y * stride;
        auto* row = reinterpret_cast<uint32_t*>(out + y * outStride);
        for (int x = 0; x < width; ++x, in += channels) {
            // Cairo expects colours already multiplied by their alpha. A half-transparent white
            // pixel, 255 with alpha 128, is stored as 128 in each colour; a pixbuf without alpha
            // keeps its colours, as 255 / 255 changes nothing.
            const unsigned a = alpha ? in[3] : 255;
            const unsigned r = in[0] * a / 255, g = in[1] * a / 255, b = in[2] * a / 255;
            row[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

}  // namespace

/// What the layout engine asks of its host: fonts and text through pango,
/// drawing through cairo, image sizes from the pictures given so far.
class PageLayout::Container final : public litehtml::document_container {
  public:
    // Only stores the reference to the page, which is still being constructed at this point; its
    // members must not be used here.
    explicit Container(PageLayout& page) : page_(page) {
        context_ = pango_font_map_create_context(pango_cairo_font_map_get_default());
        pango_cairo_context_set_resolution(context_, Dpi);
        // Full hinting rather than the desktop's usual slight hinting, with
        // which FreeType and HarfBuzz each map the whole font file.
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_FULL);
        pango_cairo_context_set_font_options(context_, options);
        cairo_font_options_destroy(options);
        layout_ = pango_layout_new(context_);
    }
    ~Container() {
        g_object_unref(layout_);
        g_object_unref(context_);
    }

    litehtml::uint_ptr create_font(const char* faceName, int size, int weight,
                                   litehtml::font_style italic, unsigned int decoration,
                                   litehtml::font_metrics* fm) override {
        auto* font = new Font;
        font->description = pango_font_description_new();
        pango_font_description_set_family(font->description, PangoFamilies(faceName).c_str());
        // An absolute size is in device units and is not scaled by the context's resolution, so a
        // `size` of 16 stays 16 pixels, passed as 16 * PANGO_SCALE.
        pango_font_description_set_absolute_size(font->description, size * PANGO_SCALE);
        // PangoWeight uses the same numbers as CSS, 400 for normal and 700 for bold, so the cast
        // needs no table.
        pango_font_description_set_weight(font->description, static_cast<PangoWeight>(weight));
        pango_font_description_set_style(font->description, italic == litehtml::fontStyleItalic
                                                                ? PANGO_STYLE_ITALIC
                                                                : PANGO_STYLE_NORMAL);
        font->decoration = decoration;
        // The line's metrics are those of the first family, as browsers take
        // them from the primary font; fallback glyphs fit into them.
        PangoFont* primary = pango_context_load_font(context_, font->description);
        if (primary) {
            PangoFontMetrics* metrics = pango_font_get_metrics(primary, nullptr);
            font->ascent = PangoPixels(pango_font_metrics_get_ascent(metrics));
            font->descent = PangoPixels(pango_font_metrics_get_descent(metrics));
            pango_font_metrics_unref(metrics);
            g_object_unref(primary);
        } else {
            // No font could be loaded, so the metrics are estimated from the size: 16 gives an
            // ascent of 16, a descent of 4 and a line height of 20.
            font->ascent = size;
            font->descent = size / 4;
        }
        if (fm) {
            fm->ascent = font->ascent;
            fm->descent = font->descent;
            fm->height = font->ascent + font->descent;
            fm->x_height = font->ascent / 2;
            // With a decoration the engine has to pass the blanks to draw_text too; otherwise an
            // underline would have gaps between the words.
            fm->draw_spaces = decoration != 0;
        }
        // Ownership goes to the engine with the handle and comes back through delete_font.
        return reinterpret_cast<litehtml::uint_ptr>(font);
    }

    void delete_font(litehtml::uint_ptr handle) override {
        auto* font = reinterpret_cast<Font*>(handle);
        if (!font) return;
        pango_font_description_free(font->description);
        delete font;
    }

    int text_width(const char* text, litehtml::uint_ptr handle) override {
        PangoLayout* layout = LayoutFor(text, handle);
        int width = 0;
        pango_layout_get_pixel_size(layout, &width, nullptr);
        return width;
    }

    void draw_text(litehtml::uint_ptr hdc, const char* text, litehtml::uint_ptr handle,
                   litehtml::web_color colour, const litehtml::position& pos) override {
        auto* cr = reinterpret_cast<cairo_t*>(hdc);
        auto* font = reinterpret_cast<Font*>(handle);
        PangoLayout* layout = LayoutFor(text, handle);
        // Each drawing callback saves the context, applies the clips and restores it at the end,
        // so neither the clip nor the colour leaks into the next call.
        cairo_save(cr);
        ApplyClip(cr);
        SetColour(cr, colour);
        // `pos` is the top left of the text, while Pango draws a line from its baseline. With
        // pos.y = 100 and an ascent of 15 the baseline is 115, the underline lies at 116, the
        // line-through at 115 - 5 = 110 and the overline at 100.
        const int baseline = pos.y + font->ascent;
        cairo_move_to(cr, pos.x, baseline);
        pango_cairo_show_layout_line(cr, pango_layout_get_line_readonly(layout, 0));
        int width = 0;
        pango_layout_get_pixel_size(layout, &width, nullptr);
        // Fills a one-pixel-high bar as wide as the measured text, in the text's own colour, which
        // is still the source.
        auto rule = [&](int y) {
            cairo_rectangle(cr, pos.x, y, width, 1);
            cairo_fill(cr);
        };
        if (font->decoration & litehtml::font_decoration_underline) rule(baseline + 1);
        if (font->decoration & litehtml::font_decoration_linethrough) {
            rule(baseline - font->ascent / 3);
        }
        if (font->decoration & litehtml::font_decoration_overline) rule(pos.y);
        cairo_restore(cr);
    }

    // There are 72 points to the inch, so 12pt gives 12 * 96 / 72 = 16 pixels, and 10pt gives
    // 13.33, rounded to 13.
    int pt_to_px(int pt) const override { return static_cast<int>(std::lround(pt * Dpi / 72.0)); }
    int get_default_font_size() const override { return 16; }
    const char* get_default_font_name() const override { return "sans-serif"; }

    void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override {
        auto* cr = reinterpret_cast<cairo_t*>(hdc);
        cairo_save(cr);
        ApplyClip(cr);
        SetColour(cr, marker.color);
        const auto& box = marker.pos;
        // A filled disc is drawn whatever the marker's type. The radius is one pixel less than
        // half the box but at least 1: a box 8 wide gives 3, and one 3 wide gives 1.
        cairo_arc(cr, box.x + box.width / 2.0, box.y + box.height / 2.0,
                  std::max(1.0, box.width / 2.0 - 1), 0, 2 * G_PI);
        cairo_fill(cr);
        cairo_restore(cr);
    }

    // Loads nothing: it only notes the address, once and in order of first appearance. The picture
    // itself arrives through SetPicture or SetBroken under the same string.
    void load_image(const char* src, const char*, bool) override {
        if (!src || !*src) return;
        const std::string address(src);
        auto& known = page_.addresses_;
        if (std::find(known.begin(), known.end(), address) == known.end()) {
            known.push_back(address);
        }
    }

    void get_image_size(const char* src, const char*, litehtml::size& size) override {
        // The size stays zero while the address has neither a picture nor a broken box, so the
        // layout leaves no natural room for it until one is given.
        size.width = size.height = 0;
        const Image* image = page_.FindImage(src ? src : "");
        if (!image) return;
        if (image->broken) {
            size.width = size.height = BrokenSize;
        } else if (image->animation) {
            size.width = gdk_pixbuf_animation_get_width(image->animation);
            size.height = gdk_pixbuf_animation_get_height(image->animation);
        }
    }

    void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override {
        auto* cr = reinterpret_cast<cairo_t*>(hdc);
        cairo_save(cr);
        ApplyClip(cr);
        const auto& box = bg.clip_box;
        if (bg.image.empty()) {
            if (bg.color.alpha > 0) {
                SetColour(cr, bg.color);
                cairo_rectangle(cr, box.x, box.y, box.width, box.height);
                cairo_fill(cr);
            }
        } else if (Image* image = page_.MutableImage(bg.image)) {
            const litehtml::position place(bg.position_x, bg.position_y, bg.image_size.width,
                                           bg.image_size.height);
            if (image->broken) {
                DrawBrokenBox(cr, place);
            } else if (image->frames) {
                DrawPicture(cr, *image, place);
            }
        }
        cairo_restore(cr);
    }

    void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders,
                      const litehtml::position& pos, bool) override {
        auto* cr = reinterpret_cast<cairo_t*>(hdc);
        cairo_save(cr);
        ApplyClip(cr);
        // Paints one side as a solid bar for any style other than none and hidden. Left and right
        // come last and run the full height, so their colours win in the corners.
        auto side = [&](const litehtml::border& border, double x, double y, double w, double h) {
            if (border.width <= 0 || border.style == litehtml::border_style_none ||
                border.style == litehtml::border_style_hidden) {
                return;
            }
            SetColour(cr, border.color);
            cairo_rectangle(cr, x, y, w, h);
            cairo_fill(cr);
        };
        side(borders.top, pos.x, pos.y, pos.width, borders.top.width);
        side(borders.bottom, pos.x, pos.bottom() - borders.bottom.width, pos.width,
             borders.bottom.width);
        side(borders.left, pos.x, pos.y, borders.left.width, pos.height);
        side(borders.right, pos.right() - borders.right.width, pos.y, borders.right.width,
             pos.height);
        cairo_restore(cr);
    }

    // The engine itself breaks lines only at blanks and around CJK
    // ideographs, so a name in kana, or a Latin word running into Japanese,
    // would never wrap and would be drawn past the pane's edge. Pango finds
    // the break opportunities of the Unicode line-breaking rules, which the
    // browsers follow; each piece between two of them is one word here.
    void split_text(const char* text, const std::function<void(const char*)>& onWord,
                    const std::function<void(const char*)>& onSpace) override {
        // The loop below steps by the lead byte of each character and would run past the end of
        // malformed text, so null or invalid input goes to the engine's own splitter instead.
        if (!text || !g_utf8_validate(text, -1, nullptr)) {
            litehtml::document_container::split_text(text ? text : "", onWord, onSpace);
            return;
        }
        const int length = static_cast<int>(std::strlen(text));
        // Pango needs one entry for each character and one more for the position after the last.
        // The count is in characters, not bytes, as is `k` below.
        std::vector<PangoLogAttr> breaks(g_utf8_strlen(text, length) + 1);
        pango_get_log_attrs(text, length, -1, pango_language_from_string("ja"), breaks.data(),
                            static_cast<int>(breaks.size()));
        std::string word;
        const char* at = text;
        // Two ideographs, a blank and "ok" come out as four calls: onWord for the first ideograph
        // at the break before the second, onWord for the second at the blank, onSpace for the
        // blank, and onWord for "ok" after the loop. A run of blanks gives one onSpace for each.
        for (size_t k = 0; *at; ++k) {
            const char* next = g_utf8_next_char(at);
            const std::string character(at, next);
            if (character == " " || character == "\t" || character == "\n" || character == "\r" ||
                character == "\f") {
                if (!word.empty()) onWord(word.c_str());
                word.clear();
                onSpace(character.c_str());
            } else {
                // The flag at `k` allows a break before character `k`, so the gathered word is
                // sent before the character is added. After a blank the word is already empty, and
                // the test prevents an empty word.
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

    void set_caption(const char*) override {}
    void set_base_url(const char*) override {}
    void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
    void on_anchor_click(const char*, const litehtml::element::ptr&) override {}
    void set_cursor(const char*) override {}

    void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override {
        // GLib returns a new string, which may be longer than the old one, and the caller has to
        // free it. Transforms other than upper and lower case leave `text` as it is.
        gchar* changed = nullptr;
        if (tt == litehtml::text_transform_uppercase) changed = g_utf8_strup(text.c_str(), -1);
        if (tt == litehtml::text_transform_lowercase) changed = g_utf8_strdown(text.c_str(), -1);
        if (changed) {
            text = changed;
            g_free(changed);
        }
    }

    // Style sheets from elsewhere are never fetched: the pages have none,
    // and the panes read nothing but the pages and their pictures.
    void import_css(litehtml::tstring&, const litehtml::tstring&, litehtml::tstring&) override {}

    void set_clip(const litehtml::position& pos, const litehtml::border_radiuses&, bool,
                  bool) override {
        clips_.push_back(pos);
    }
    void del_clip() override {
        // pop_back on an empty vector is undefined, so an unmatched call does nothing.
        if (!clips_.empty()) clips_.pop_back();
    }

    void get_client_rect(litehtml::position& client) const override {
        client = litehtml::position(0, 0, viewWidth_, viewHeight_);
    }

    std::shared_ptr<litehtml::element> create_element(
        const char* tag, const litehtml::string_map&,
        const std::shared_ptr<litehtml::document>& doc) override {
        if (tag && std::string_view(tag) == "body")
            return std::make_shared<PresentationalBody>(doc);
        // A null result tells the engine to create its own element for the tag; only <body> is
        // replaced.
        return nullptr;
    }

    void get_media_features(litehtml::media_features& media) const override {
        media.type = litehtml::media_type_screen;
        media.width = media.device_width = viewWidth_;
        media.height = media.device_height = viewHeight_;
        media.color = 8;
        media.monochrome = 0;
        media.color_index = 256;
        media.resolution = static_cast<int>(Dpi);
    }

    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override {
        language = "ja";
        culture = "JP";
    }

    void SetView(int width, int height) {
        viewWidth_ = width;
        viewHeight_ = height;
    }

  private:
    // One layout serves both measuring and drawing, so the returned pointer holds this text only
    // until the next call. It stays owned by the container. A null handle falls back to the
    // context's default font.
    PangoLayout* LayoutFor(const char* text, litehtml::uint_ptr handle) {
        auto* font = reinterpret_cast<Font*>(handle);
        pango_layout_set_font_description(layout_, font ? font->description : nullptr);
        pango_layout_set_text(layout_, text ? text : "", -1);
        return layout_;
    }

    void ApplyClip(cairo_t* cr) const {
        // Cairo intersects each new clip with the current one, so only what lies inside every
        // rectangle remains: spans 0 to 100 and 50 to 150 leave 50 to 100. A clip can only shrink,
        // so the caller's cairo_restore is what undoes it.
        for (const auto& clip : clips_) {
            cairo_rectangle(cr, clip.x, clip.y, clip.width, clip.height);
            cairo_clip(cr);
        }
    }

    // Expects `image.frames` to be set and the caller to have saved the context, since the
    // translation and scale stay on it. The surface is kept in the entry until the frame or the
    // picture changes.
    static void DrawPicture(cairo_t* cr, Image& image, const litehtml::position& place) {
        if (!image.surface) {
            image.surface = SurfaceOf(gdk_pixbuf_animation_iter_get_pixbuf(image.frames));
        }
        const int width = cairo_image_surface_get_width(image.surface);
        const int height = cairo_image_surface_get_height(image.surface);
        if (width <= 0 || height <= 0) return;
        cairo_translate(cr, place.x, place.y);
        // The picture is painted at its own size under a scale that makes it fill `place`: 40 by
        // 20 pixels in a place of 80 by 20 are scaled by 2 and 1.
        cairo_scale(cr, static_cast<double>(place.width) / width,
                    static_cast<double>(place.height) / height);
        cairo_set_source_surface(cr, image.surface, 0, 0);
        cairo_rectangle(cr, 0, 0, width, height);
        cairo_fill(cr);
    }

    /// A browser's broken-image box: a grey frame with a torn picture in its
    /// corner.
    static void DrawBrokenBox(cairo_t* cr, const litehtml::position& place) {
        cairo_set_line_width(cr, 1);
        cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
        cairo_rectangle(cr, place.x + 0.5, place.y + 0.5, place.width - 1, place.height - 1);
        cairo_stroke(cr);
        // A box this small has no room for the little picture, so it gets the frame alone.
        if (place.width < 14 || place.height < 14) return;
        const double x = place.x + 3.5, y = place.y + 3.5;
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_rectangle(cr, x, y, 11, 11);
        // Keeps the rectangle as the current path, so that the stroke below outlines the same
        // shape.
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0.45, 0.45, 0.45);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.2, 0.6, 0.2);
        cairo_move_to(cr, x + 1, y + 10);
        cairo_line_to(cr, x + 4, y + 6);
        cairo_line_to(cr, x + 6, y + 8);
        cairo_line_to(cr, x + 10, y + 3);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.8, 0.1, 0.1);
        cairo_move_to(cr, x + 7, y);
        cairo_line_to(cr, x + 11, y + 4);
        cairo_stroke(cr);
    }

    PageLayout& page_;
    PangoContext* context_;
    PangoLayout* layout_;
    std::vector<litehtml::position> clips_;
    // The view's size as the engine asks for it in get_client_rect and get_media_features; zero
    // until Layout first calls SetView.
    int viewWidth_ = 0;
    int viewHeight_ = 0;
};

PageLayout::PageLayout(std::string_view pageBytes)
    : container_(std::make_unique<Container>(*this)) {
    const std::string text = PageTextToUtf8(pageBytes);
    // Built in the constructor's body, when all members exist, because parsing already calls back
    // into the container, which may write to the page's list of addresses.
    document_ =
        litehtml::document::createFromUTF8(text.c_str(), container_.get(), &EngineContext());
}

PageLayout::~PageLayout() {
    // The document's fonts are deleted through the container.
    document_.reset();
    // The entries hold raw pointers, which the map would not release by itself.
    for (auto& [address, image] : images_) image.Clear();
}

// Gives back what the entry holds and resets it to its defaults. The pointers are null afterwards,
// so a second call does nothing. It has to run before new pointers are stored, or the old ones
// would leak.
void PageLayout::Image::Clear() {
    if (surface) cairo_surface_destroy(surface);
    if (frames) g_object_unref(frames);
    if (animation) g_object_unref(animation);
    *this = Image{};
}

const PageLayout::Image* PageLayout::FindImage(const std::string& address) const {
    const auto found = images_.find(address);
    return found == images_.end() ? nullptr : &found->second;
}

PageLayout::Image* PageLayout::MutableImage(const std::string& address) {
    const auto found = images_.find(address);
    return found == images_.end() ? nullptr : &found->second;
}

bool PageLayout::SetPicture(const std::string& address, GdkPixbufAnimation* animation) {
    if (!animation) return SetBroken(address, "not an image");
    Image& image = images_[address];
    // Compared before Clear releases the old animation. Replacing a 64 by 64 picture with another
    // of 64 by 64 returns false; the first picture for an address returns true.
    const bool sized = image.animation && !image.broken &&
                       gdk_pixbuf_animation_get_width(image.animation) ==
                           gdk_pixbuf_animation_get_width(animation) &&
                       gdk_pixbuf_animation_get_height(image.animation) ==
                           gdk_pixbuf_animation_get_height(animation);
    image.Clear();
    // The entry takes its own reference, which Clear gives back; the caller keeps its own.
    image.animation = GDK_PIXBUF_ANIMATION(g_object_ref(animation));
    image.frames = gdk_pixbuf_animation_get_iter(animation, nullptr);
    return !sized;
}

bool PageLayout::SetBroken(const std::string& address, const std::string& reason) {
    Image& image = images_[address];
    const bool sized = image.broken;
    image.Clear();
    image.broken = true;
    image.reason = reason;
    return !sized;
}

int PageLayout::Layout(int width) {
    // Stored widths are at least 1, so a pane that has collapsed to zero or less is still laid
    // out.
    width_ = std::max(width, 1);
    if (!document_) return height_ = 0;
    // The view must be set before media_changed, which makes the engine ask for the media features
    // and match the style sheets' media queries again. The height passed here is the one stored
    // before this layout.
    container_->SetView(width_, height_);
    document_->media_changed();
    document_->render(width_);
    height_ = document_->height();
    return height_;
}

std::uint32_t PageLayout::Background() const {
    // The canvas takes the body's background, as in a browser.
    litehtml::web_color canvas(255, 255, 255);
    if (document_ && document_->root()) {
        litehtml::element::ptr body = document_->root()->select_one("body");
        if (body) {
            const char* colour = body->get_style_property("background-color", false, nullptr);
            // Without a background colour on the body the canvas stays white.
            if (colour) canvas = litehtml::web_color::from_string(colour, container_.get());
        }
    }
    // Packed as 0xRRGGBB without the alpha: red 16, green 32 and blue 48 give 0x102030. Draw takes
    // it apart with the same shifts.
    return (std::uint32_t(canvas.red) << 16) | (std::uint32_t(canvas.green) << 8) | canvas.blue;
}

void PageLayout::Draw(cairo_t* cr, int top, int viewWidth, int viewHeight) {
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, viewWidth, viewHeight);
    cairo_clip(cr);
    // The background fills the pane also below a page shorter than it.
    const std::uint32_t canvas = Background();
    cairo_set_source_rgb(cr, (canvas >> 16) / 255.0, ((canvas >> 8) & 0xff) / 255.0,
                         (canvas & 0xff) / 255.0);
    cairo_paint(cr);
    if (document_) {
        // The clip is in page coordinates, while the translation moves the page up by `top`: with
        // top = 300, an element at y = 350 appears 50 pixels below the pane's top.
        const litehtml::position clip(0, top, viewWidth, viewHeight);
        cairo_translate(cr, 0, -top);
        document_->draw(reinterpret_cast<litehtml::uint_ptr>(cr), 0, 0, &clip);
    }
    cairo_restore(cr);
}

int PageLayout::AdvanceAnimations() {
    int next = -1;
    for (auto& [address, image] : images_) {
        if (!image.frames || gdk_pixbuf_animation_is_static_image(image.animation)) continue;
        // The old surface shows the previous frame, so it is dropped here and DrawPicture makes
        // the next one. Pictures that did not move keep theirs.
        if (gdk_pixbuf_animation_iter_advance(image.frames, nullptr) && image.surface) {
            cairo_surface_destroy(image.surface);
            image.surface = nullptr;
        }
        const int delay = gdk_pixbuf_animation_iter_get_delay_time(image.frames);
        if (delay >= 0 && (next < 0 || delay < next)) next = delay;
    }
    return next;
}

namespace {

/// Walks the element tree in document order, cutting lines at breaks and
/// at the edges of blocks.
void CollectLines(const litehtml::element::ptr& element, std::vector<PageLayout::Line>& lines,
                  const std::function<std::string(const std::string&)>& failureOf) {
    auto current = [&]() -> PageLayout::Line& {
        if (lines.empty()) lines.emplace_back();
        return lines.back();
    };
    // Starts a new line only if the last one has something in it, so nested blocks that begin or
    // end together do not pile up empty lines.
    auto endLine = [&] {
        if (!lines.empty() && !lines.back().empty()) lines.emplace_back();
    };
    const std::string_view tag = element->get_tagName() ? element->get_tagName() : "";
    if (element->get_display() == litehtml::display_none) return;
    if (element->is_break()) {
        endLine();
        return;
    }
    const litehtml::position place = element->get_placement();
    if (tag == "img") {
        PageLayout::Piece piece;
        piece.image = true;
        piece.text = element->get_attr("src", "");
        piece.failure = failureOf(piece.text);
        piece.x = place.x;
        piece.y = place.y;
        piece.width = place.width;
        piece.height = place.height;
        current().push_back(piece);
        return;
    }
    if (element->get_children_count() == 0) {
        std::string text;
        element->get_text(text);
        if (text.empty()) return;
        PageLayout::Line& line = current();
        // Neighbouring texts on one line grow into a single piece, while an image always stands
        // alone. A piece at x = 10 with width 30, followed by text from 45 to 65, ends up with
        // width 65 - 10 = 55; its y and height remain those of the first text.
        if (!line.empty() && !line.back().image) {
            line.back().text += text;
            const int right = std::max(line.back().x + line.back().width, place.right());
            line.back().width = right - line.back().x;
        } else {
            PageLayout::Piece piece;
            piece.text = text;
            piece.x = place.x;
            piece.y = place.y;
            piece.width = place.width;
            piece.height = place.height;
            line.push_back(piece);
        }
        return;
    }
    // Inline and inline-block elements stay within the current line; any other display cuts it
    // before and after the children.
    const bool block = element->get_display() != litehtml::display_inline &&
                       element->get_display() != litehtml::display_inline_block;
    if (block) endLine();
    for (size_t k = 0; k < element->get_children_count(); ++k) {
        CollectLines(element->get_child(static_cast<int>(k)), lines, failureOf);
    }
    if (block) endLine();
}

}  // namespace

std::vector<PageLayout::Line> PageLayout::Lines() const {
    std::vector<Line> lines;
    if (!document_ || !document_->root()) return lines;
    CollectLines(document_->root(), lines, [this](const std::string& address) {
        const Image* image = FindImage(address);
        return image && image->broken ? image->reason : std::string();
    });
    // Blanks around a line's text are the page's layout, not its words.
    for (Line& line : lines) {
        for (Piece& piece : line) {
            if (piece.image) continue;
            const auto first = piece.text.find_first_not_of(" \t\r\n");
            const auto last = piece.text.find_last_not_of(" \t\r\n");
            piece.text =
                first == std::string::npos ? "" : piece.text.substr(first, last - first + 1);
        }
        line.erase(std::remove_if(line.begin(), line.end(),
                                  [](const Piece& p) { return !p.image && p.text.empty(); }),
                   line.end());
    }
    lines.erase(std::remove_if(lines.begin(), lines.end(), [](const Line& l) { return l.empty(); }),
                lines.end());
    return lines;
}

// Takes page coordinates, as Lines gives them, so a caller with a scrolled pane has to add its
// `top` to y. The whole tree is walked on each call.
std::string PageLayout::BrokenReasonAt(int x, int y) const {
    for (const Line& line : Lines()) {
        for (const Piece& piece : line) {
            // The right and bottom edges are outside: an image at x = 10 with width 20 covers 10
            // to 29, so two touching images never both match.
            if (piece.image && !piece.failure.empty() && x >= piece.x &&
                x < piece.x + piece.width && y >= piece.y && y < piece.y + piece.height) {
                return piece.failure;
            }
        }
    }
    return {};
}

}  // namespace mossbright
