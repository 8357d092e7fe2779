#pragma once

#include <memory>

namespace mossbright {

/// Calls `Release` on a held pointer: the deleter of Owned.
template <auto Release>
struct ReleaseWith {
    template <typename T>
    void operator()(T* pointer) const noexcept {
        Release(pointer);
    }
};

/// One reference to a C library's object, given back with `Release` (for
/// example g_object_unref, cairo_surface_destroy, g_uri_unref) when the
/// holder goes, so that no code path releases by hand and none forgets to.
/// It moves and never copies; to share an object, take a reference of your
/// own first (`Owned<T, R>(g_object_ref(p))`).
template <typename T, auto Release>
using Owned = std::unique_ptr<T, ReleaseWith<Release>>;

}  // namespace mossbright
