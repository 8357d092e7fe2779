#pragma once

#include <cstddef>
#include <string>

namespace mossbright {

/// Passes on, of a JPEG body arriving in pieces, what its pixels are made
/// of, and drops the application segments that libjpeg would hand over to
/// gdk-pixbuf to keep: APP1 to APP13 and APP15 (EXIF, the ICC profile in
/// APP2, XMP, Photoshop's data...) and comments. APP0 (JFIF) and APP14
/// (Adobe, which says how the colours are transformed) stay: libjpeg reads
/// a few bytes of each and keeps nothing. The walk finds markers exactly as
/// libjpeg does, inside the compressed data too (0xFF, any fill bytes, then
/// a code other than 0x00), so no segment reaches the loader that the walk
/// took for data; nothing after the end of image is passed on.
class JpegSegmentFilter {
  public:
    /// Walks the next `size` bytes of the body and appends to `passed` those
    /// the loader is to see.
    void Feed(const unsigned char* bytes, std::size_t size, std::string& passed);

  private:
    enum class State { Scan, Marker, Length, Payload, End };

    State state_ = State::Scan;
    unsigned char marker_ = 0;
    unsigned char length_[2] = {};
    std::size_t have_ = 0;
    std::size_t left_ = 0;  ///< payload bytes still to come
    bool passing_ = false;  ///< whether the current segment goes on
};

}  // namespace mossbright
