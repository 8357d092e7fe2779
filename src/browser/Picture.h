#pragma once

#include "browser/GRef.h"

typedef struct _GdkPixbufAnimation GdkPixbufAnimation;

namespace mossbright {

/// A decoded image, still or animated. It holds the GdkPixbufAnimation
/// itself rather than its first frame, so that the pane can play an
/// animated GIF with the animation's own iterator and timing; a still image
/// is an animation of one frame. Pictures are shared read-only between the
/// fetch that made them and every place that draws them.
class Picture {
  public:
    /// Holds `animation`, which must not be null.
    explicit Picture(GObjectRef<GdkPixbufAnimation> animation);
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    GdkPixbufAnimation* animation() const { return animation_.get(); }
    int width() const;
    int height() const;
    /// Whether it has more than one frame to play.
    bool animated() const;

  private:
    GObjectRef<GdkPixbufAnimation> animation_;
};

}  // namespace mossbright
