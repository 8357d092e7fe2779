#pragma once

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <litehtml.h>

#include <map>
#include <string>
#include <vector>

#include "browser/GRef.h"

namespace mossbright {

/// The pictures of one page by address, as the layout engine sizes and
/// draws them: each as it was given (its animation, where the animation is
/// now, and that frame's pixels, made when first drawn), or as a browser's
/// broken-image box with why it is broken.
class PageImages {
  public:
    /// Notes an address the page uses; each is kept once, in page order.
    void Use(const std::string& address);
    /// The distinct addresses the page uses, in the order they appear.
    const std::vector<std::string>& addresses() const { return addresses_; }

    /// Shows `animation` (a reference is taken) for `address`. Returns
    /// whether the size changed.
    bool SetPicture(const std::string& address, GdkPixbufAnimation* animation);
    /// Shows the broken-image box for `address`, with `reason`. Returns
    /// whether the size changed.
    bool SetBroken(const std::string& address, const std::string& reason);

    /// The size the page gives the image of `address`: its picture's, the
    /// broken box's, or none while it has neither.
    litehtml::size SizeOf(const std::string& address) const;
    /// Why the picture of `address` is broken; empty when it is not.
    std::string FailureOf(const std::string& address) const;
    /// Draws the image of `address` (its frame for now, or the broken box)
    /// filling `place`; nothing while it has neither.
    void Draw(cairo_t* cr, const std::string& address, const litehtml::position& place);

    /// Moves every animated picture to its frame for now. Returns the
    /// milliseconds until the next frame is due, or -1 when nothing moves.
    int AdvanceAnimations();

  private:
    struct Image {
        GObjectRef<GdkPixbufAnimation> animation;
        GObjectRef<GdkPixbufAnimationIter> frames;
        CairoSurfaceRef surface;  ///< the frame shown, made when drawn
        bool broken = false;
        std::string reason;
    };
    const Image* Find(const std::string& address) const;

    std::vector<std::string> addresses_;
    std::map<std::string, Image> images_;
};

}  // namespace mossbright
