/*
 * Holds one animation reference and asks the animation itself for size and motion.
 */
#include "browser/Picture.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace mossbright {

// No g_object_ref here: the caller's reference is the one the destructor drops.
Picture::Picture(GdkPixbufAnimation* adopted) : animation_(adopted) {}

Picture::~Picture() {
    g_object_unref(animation_);
}

int Picture::width() const {
    return gdk_pixbuf_animation_get_width(animation_);
}

int Picture::height() const {
    return gdk_pixbuf_animation_get_height(animation_);
}

bool Picture::animated() const {
    return !gdk_pixbuf_animation_is_static_image(animation_);
}

}  // namespace mossbright
