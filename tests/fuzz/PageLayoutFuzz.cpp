// Arbitrary bytes as a page in a pane: decoded, parsed, styled, laid out at
// the panes' widths and drawn, with some pictures given and some broken, as
// the fetches would. Nothing may crash, every picture read out must be one
// the page asked for, and libFuzzer's time limit catches a page whose
// layout does not end.

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "browser/PageLayout.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mossbright::PageLayout page(std::string(reinterpret_cast<const char*>(data), size));
    static GdkPixbufAnimation* picture = [] {
        GdkPixbuf* pixels = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 16, 16);
        gdk_pixbuf_fill(pixels, 0x00ff00ff);
        auto* still = gdk_pixbuf_simple_anim_new(16, 16, 1);
        gdk_pixbuf_simple_anim_add_frame(still, pixels);
        g_object_unref(pixels);
        return GDK_PIXBUF_ANIMATION(still);
    }();
    int k = 0;
    for (const std::string& address : page.ImageAddresses()) {
        if (k++ % 2 == 0) {
            page.SetPicture(address, picture);
        } else {
            page.SetBroken(address, "HTTP 404 Not Found");
        }
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 177, 201);
    cairo_t* cr = cairo_create(surface);
    for (int width : {97, 177, 1}) {
        const int height = page.Layout(width);
        if (height < 0) {
            std::fprintf(stderr, "negative height %d\n", height);
            std::abort();
        }
        page.Draw(cr, 0, 177, 201);
        page.Draw(cr, height / 2, 177, 201);
    }
    page.AdvanceAnimations();
    for (const auto& line : page.Lines()) {
        for (const auto& piece : line) {
            // A picture read out is one the page asked for (or has no
            // address at all).
            const auto& asked = page.ImageAddresses();
            if (piece.image && !piece.text.empty() &&
                std::find(asked.begin(), asked.end(), piece.text) == asked.end()) {
                std::fprintf(stderr, "a picture never asked for: %s\n", piece.text.c_str());
                std::abort();
            }
        }
    }
    (void)page.BrokenReasonAt(5, 5);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return 0;
}
