#pragma once

#include <string_view>

namespace mossbright::fuzz {

/// The frames gdk-pixbuf's GIF loader (2.42) makes of `bytes`, by a second,
/// deliberately separate walk written from the loader's own reading rules
/// rather than from GifFrameCounter: bytes between blocks that start none
/// are skipped, the first data block of a graphic control or application
/// extension is read even when empty, a frame is made once its LZW code
/// size is read, and the trailer ends the reading. A frame whose code size
/// the loader refuses ends it too.
int LoaderFrames(std::string_view bytes);

}  // namespace mossbright::fuzz
