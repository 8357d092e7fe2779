/*
 * Answers litehtml's callbacks by handing text to the fonts, pictures to the image store and boxes
 * to cairo. The drawing callbacks share one pattern: save the cairo state, apply the clips, paint,
 * restore. set_clip and del_clip keep the stack of clips that ApplyClip reads, while the layout
 * and media answers come from the size last given to SetView, which is 0 by 0 until then.
 */
#include "browser/PageContainer.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "browser/PresentationalBody.h"
#include "platform/system/Owned.h"

namespace mossbright {
namespace {

// Scales 8-bit channels to cairo's range of 0 to 1, so 51 becomes 0.2.
void SetColour(cairo_t* cr, const litehtml::web_color& colour) {
    cairo_set_source_rgba(cr, colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0,
                          colour.alpha / 255.0);
}

// litehtml passes `hdc` through without looking at it, so whoever draws the document must give a
// cairo_t pointer there.
cairo_t* CairoOf(litehtml::uint_ptr hdc) {
    return reinterpret_cast<cairo_t*>(hdc);
}

}  // namespace

litehtml::uint_ptr PageContainer::create_font(const char* faceName, int size, int weight,
                                              litehtml::font_style italic, unsigned int decoration,
                                              litehtml::font_metrics* fm) {
    return fonts_.Create(faceName, size, weight, italic, decoration, fm);
}

void PageContainer::delete_font(litehtml::uint_ptr handle) {
    fonts_.Delete(handle);
}

int PageContainer::text_width(const char* text, litehtml::uint_ptr handle) {
    return fonts_.TextWidth(text, handle);
}

void PageContainer::draw_text(litehtml::uint_ptr hdc, const char* text, litehtml::uint_ptr handle,
                              litehtml::web_color colour, const litehtml::position& pos) {
    cairo_t* cr = CairoOf(hdc);
    cairo_save(cr);
    // Must follow cairo_save: a cairo clip can only shrink, and the restore below is what lifts it
    // for the next drawing call.
    ApplyClip(cr);
    SetColour(cr, colour);
    fonts_.Draw(cr, text, handle, pos);
    cairo_restore(cr);
}

int PageContainer::pt_to_px(int pt) const {
    // A point is 1/72 inch. At a Dpi of 96, for instance, 10 points are 13.33 pixels, rounded to
    // 13.
    return static_cast<int>(std::lround(pt * PageFonts::Dpi / 72.0));
}

void PageContainer::split_text(const char* text, const std::function<void(const char*)>& onWord,
                               const std::function<void(const char*)>& onSpace) {
    // PageFonts::SplitText is given valid UTF-8 only; other bytes go to litehtml's own splitter,
    // and null goes there as an empty string.
    if (!text || !g_utf8_validate(text, -1, nullptr)) {
        litehtml::document_container::split_text(text ? text : "", onWord, onSpace);
        return;
    }
    PageFonts::SplitText(text, onWord, onSpace);
}

void PageContainer::transform_text(litehtml::tstring& text, litehtml::text_transform tt) {
    // GLib returns a newly allocated string, which Owned frees after the copy. The result can
    // differ in byte length, so it replaces the text instead of being written over it. Other
    // transforms leave the text as it is.
    Owned<gchar, g_free> changed;
    if (tt == litehtml::text_transform_uppercase) changed.reset(g_utf8_strup(text.c_str(), -1));
    if (tt == litehtml::text_transform_lowercase) changed.reset(g_utf8_strdown(text.c_str(), -1));
    if (changed) text = changed.get();
}

void PageContainer::load_image(const char* src, const char*, bool) {
    if (src && *src) images_.Use(src);
}

void PageContainer::get_image_size(const char* src, const char*, litehtml::size& size) {
    size = images_.SizeOf(src ? src : "");
}

void PageContainer::draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) {
    cairo_t* cr = CairoOf(hdc);
    cairo_save(cr);
    ApplyClip(cr);
    SetColour(cr, marker.color);
    const auto& box = marker.pos;
    // The disc is centred in the marker's box, one pixel short of its sides but never under a
    // radius of 1: a box 8 wide gives 3, one 2 wide gives 1.
    cairo_arc(cr, box.x + box.width / 2.0, box.y + box.height / 2.0,
              std::max(1.0, box.width / 2.0 - 1), 0, 2 * G_PI);
    cairo_fill(cr);
    cairo_restore(cr);
}

void PageContainer::draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) {
    cairo_t* cr = CairoOf(hdc);
    cairo_save(cr);
    ApplyClip(cr);
    const auto& box = bg.clip_box;
    // litehtml draws picture elements through this callback too, with the picture's address as the
    // background image.
    if (bg.image.empty()) {
        if (bg.color.alpha > 0) {
            SetColour(cr, bg.color);
            cairo_rectangle(cr, box.x, box.y, box.width, box.height);
            cairo_fill(cr);
        }
    } else {
        images_.Draw(cr, bg.image,
                     litehtml::position(bg.position_x, bg.position_y, bg.image_size.width,
                                        bg.image_size.height));
    }
    cairo_restore(cr);
}

void PageContainer::draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders,
                                 const litehtml::position& pos, bool) {
    cairo_t* cr = CairoOf(hdc);
    cairo_save(cr);
    ApplyClip(cr);
    // Fills one side as a solid bar. The sides overlap at the corners, where the later call wins,
    // so left and right cover top and bottom.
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
    // bottom() is the edge just past the box, so the bar starts its own width before it: a box
    // from 10 to 30 with a width of 2 is filled from 28 to 30.
    side(borders.bottom, pos.x, pos.bottom() - borders.bottom.width, pos.width,
         borders.bottom.width);
    side(borders.left, pos.x, pos.y, borders.left.width, pos.height);
    side(borders.right, pos.right() - borders.right.width, pos.y, borders.right.width, pos.height);
    cairo_restore(cr);
}

void PageContainer::set_clip(const litehtml::position& pos, const litehtml::border_radiuses&, bool,
                             bool) {
    clips_.push_back(pos);
}

void PageContainer::del_clip() {
    // Popping an empty vector is undefined, so an unmatched call is ignored.
    if (!clips_.empty()) clips_.pop_back();
}

void PageContainer::get_client_rect(litehtml::position& client) const {
    client = litehtml::position(0, 0, viewWidth_, viewHeight_);
}

std::shared_ptr<litehtml::element> PageContainer::create_element(
    const char* tag, const litehtml::string_map&, const std::shared_ptr<litehtml::document>& doc) {
    // A null result makes litehtml build its standard element for the tag, so only the body is
    // replaced.
    if (tag && std::string_view(tag) == "body") return std::make_shared<PresentationalBody>(doc);
    return nullptr;
}

void PageContainer::get_media_features(litehtml::media_features& media) const {
    media.type = litehtml::media_type_screen;
    // View and device sizes are the same, so queries on `width` and `device-width` agree.
    media.width = media.device_width = viewWidth_;
    media.height = media.device_height = viewHeight_;
    media.color = 8;
    media.monochrome = 0;
    media.color_index = 256;
    media.resolution = static_cast<int>(PageFonts::Dpi);
}

void PageContainer::get_language(litehtml::tstring& language, litehtml::tstring& culture) const {
    language = "ja";
    culture = "JP";
}

void PageContainer::ApplyClip(cairo_t* cr) const {
    // Each clip intersects with those before it: spans 0 to 100 and 50 to 150 leave 50 to 100.
    // cairo_clip also clears the path, so no rectangle leaks into the caller's next fill.
    for (const auto& clip : clips_) {
        cairo_rectangle(cr, clip.x, clip.y, clip.width, clip.height);
        cairo_clip(cr);
    }
}

}  // namespace mossbright
