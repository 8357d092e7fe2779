#pragma once

#include <cairo.h>
#include <glib-object.h>

#include "platform/system/Owned.h"

namespace mossbright {

/// A reference to a GObject (a SoupSession, a GdkPixbufAnimation, ...).
template <typename T>
using GObjectRef = Owned<T, g_object_unref>;

/// Takes a reference of its own to `object` (which may be null).
template <typename T>
GObjectRef<T> RefObject(T* object) {
    return GObjectRef<T>(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

using UriRef = Owned<GUri, g_uri_unref>;
using ErrorRef = Owned<GError, g_error_free>;
using MainContextRef = Owned<GMainContext, g_main_context_unref>;
using SourceRef = Owned<GSource, g_source_unref>;
using CairoSurfaceRef = Owned<cairo_surface_t, cairo_surface_destroy>;

}  // namespace mossbright
