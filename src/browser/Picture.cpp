/*
 * Size and animation queries go straight to the held GdkPixbufAnimation, so no copy here can go
 * stale.
 */
#include "browser/Picture.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <utility>

namespace mossbright {

Picture::Picture(GObjectRef<GdkPixbufAnimation> animation) : animation_(std::move(animation)) {}

int Picture::width() const {
    // The bounding box of the whole animation, which a single frame need not fill.
    return gdk_pixbuf_animation_get_width(animation_.get());
}

int Picture::height() const {
    return gdk_pixbuf_animation_get_height(animation_.get());
}

bool Picture::animated() const {
    return !gdk_pixbuf_animation_is_static_image(animation_.get());
}

}  // namespace mossbright
