/*
 * Keeps a page's pictures by address and paints them with cairo. SetPicture and SetBroken replace
 * the whole entry of an address and report whether the layout must reckon with another size;
 * SizeOf and FailureOf read that entry, and Draw paints it. An entry's cairo surface is a cache of
 * its current frame: Draw fills it when it is missing, and AdvanceAnimations drops it once the
 * frame has moved on. The list that Use fills is separate from the map of pictures, so noting an
 * address creates no entry.
 */
#include "browser/PageImages.h"

#include <algorithm>
#include <cstdint>

namespace mossbright {
namespace {

/// The browsers' broken-image box when the page gives the image no size.
constexpr int BrokenSize = 20;

/// A cairo surface with the pixels of `pixbuf`, premultiplied as cairo
/// wants them.
CairoSurfaceRef SurfaceOf(GdkPixbuf* pixbuf) {
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    CairoSurfaceRef surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    cairo_surface_flush(surface.get());
    unsigned char* out = cairo_image_surface_get_data(surface.get());
    const int outStride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < height; ++y) {
        const guchar* in = pixels + y * stride;
        auto* row = reinterpret_cast<uint32_t*>(out + y * outStride);
        for (int x = 0; x < width; ++x, in += channels) {
            // Without an alpha channel there is no fourth byte to read, so the pixel counts as
            // opaque. With alpha 128, a red of 200 is stored as 200 * 128 / 255 = 100.
            const unsigned a = alpha ? in[3] : 255;
            const unsigned r = in[0] * a / 255, g = in[1] * a / 255, b = in[2] * a / 255;
            // ARGB32 is a 32-bit word in the machine's own byte order, so the pixel is built with
            // shifts rather than written byte by byte.
            row[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

/// A browser's broken-image box: a grey frame with a torn picture in its
/// corner.
void DrawBrokenBox(cairo_t* cr, const litehtml::position& place) {
    cairo_set_line_width(cr, 1);
    cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
    // The half pixel puts the one-pixel line in the middle of a pixel row, which keeps it sharp,
    // and the size less one keeps it inside the box: a width of 20 at x = 0 strokes from 0.5 to
    // 19.5.
    cairo_rectangle(cr, place.x + 0.5, place.y + 0.5, place.width - 1, place.height - 1);
    cairo_stroke(cr);
    if (place.width < 14 || place.height < 14) return;
    const double x = place.x + 3.5, y = place.y + 3.5;
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, x, y, 11, 11);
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

}  // namespace

void PageImages::Use(const std::string& address) {
    if (std::find(addresses_.begin(), addresses_.end(), address) == addresses_.end()) {
        addresses_.push_back(address);
    }
}

bool PageImages::SetPicture(const std::string& address, GdkPixbufAnimation* animation) {
    Image& image = images_[address];
    // Worked out before the entry is reset below, which drops the old animation it compares with.
    // A first picture, or one that follows a broken box, counts as a change.
    const bool sized = image.animation && !image.broken &&
                       gdk_pixbuf_animation_get_width(image.animation.get()) ==
                           gdk_pixbuf_animation_get_width(animation) &&
                       gdk_pixbuf_animation_get_height(image.animation.get()) ==
                           gdk_pixbuf_animation_get_height(animation);
    image = Image{};
    image.animation = RefObject(animation);
    image.frames.reset(gdk_pixbuf_animation_get_iter(animation, nullptr));
    return !sized;
}

bool PageImages::SetBroken(const std::string& address, const std::string& reason) {
    Image& image = images_[address];
    // All broken boxes have the same size, so only the flag matters: a new reason for an already
    // broken image returns false.
    const bool sized = image.broken;
    image = Image{};
    image.broken = true;
    image.reason = reason;
    return !sized;
}

const PageImages::Image* PageImages::Find(const std::string& address) const {
    const auto found = images_.find(address);
    return found == images_.end() ? nullptr : &found->second;
}

litehtml::size PageImages::SizeOf(const std::string& address) const {
    litehtml::size size;
    size.width = size.height = 0;
    const Image* image = Find(address);
    if (!image) return size;
    if (image->broken) {
        size.width = size.height = BrokenSize;
    } else if (image->animation) {
        size.width = gdk_pixbuf_animation_get_width(image->animation.get());
        size.height = gdk_pixbuf_animation_get_height(image->animation.get());
    }
    return size;
}

std::string PageImages::FailureOf(const std::string& address) const {
    const Image* image = Find(address);
    return image && image->broken ? image->reason : std::string();
}

// Leaves its translation and scale on `cr` when it paints a picture, so the caller has to save and
// restore the context around it.
void PageImages::Draw(cairo_t* cr, const std::string& address, const litehtml::position& place) {
    const auto found = images_.find(address);
    if (found == images_.end()) return;
    Image& image = found->second;
    if (image.broken) return DrawBrokenBox(cr, place);
    if (!image.frames) return;
    if (!image.surface) {
        image.surface = SurfaceOf(gdk_pixbuf_animation_iter_get_pixbuf(image.frames.get()));
    }
    const int width = cairo_image_surface_get_width(image.surface.get());
    const int height = cairo_image_surface_get_height(image.surface.get());
    // Guards the divisions below, which need a size above zero.
    if (width <= 0 || height <= 0) return;
    cairo_translate(cr, place.x, place.y);
    cairo_scale(cr, static_cast<double>(place.width) / width,
                static_cast<double>(place.height) / height);
    cairo_set_source_surface(cr, image.surface.get(), 0, 0);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_fill(cr);
}

int PageImages::AdvanceAnimations() {
    int next = -1;
    for (auto& [address, image] : images_) {
        if (!image.frames || gdk_pixbuf_animation_is_static_image(image.animation.get())) continue;
        if (gdk_pixbuf_animation_iter_advance(image.frames.get(), nullptr)) image.surface.reset();
        const int delay = gdk_pixbuf_animation_iter_get_delay_time(image.frames.get());
        // Keeps the shortest delay; a negative one means that the frame stays for good. Delays of
        // 100, -1 and 40 give 40.
        if (delay >= 0 && (next < 0 || delay < next)) next = delay;
    }
    return next;
}

}  // namespace mossbright
