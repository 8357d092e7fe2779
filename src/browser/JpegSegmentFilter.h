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

    /// The width and height the last frame header gave (0 before any):
    /// known before the loader sees the header, so a picture too large is
    /// refused before libjpeg sets out to decode it.
    int width() const { return width_; }
    int height() const { return height_; }
    /// The scans begun so far. libjpeg decodes a progressive picture again
    /// in gdk-pixbuf's loader for every scan, so their count bounds the time
    /// one picture takes.
    int scans() const { return scans_; }
    /// Whether the body is of a kind the decoder does not take: a frame
    /// coded otherwise than by Huffman tables as baseline, extended or
    /// progressive, or a second frame. Nothing from there on is passed.
    bool refused() const { return refused_; }

  private:
    enum class State { Scan, Marker, Length, Payload, End };

    State state_ = State::Scan;
    unsigned char marker_ = 0;
    unsigned char length_[2] = {};
    std::size_t have_ = 0;
    std::size_t left_ = 0;         ///< payload bytes still to come
    bool passing_ = false;         ///< whether the current segment goes on
    unsigned char frame_[5] = {};  ///< a frame header's precision, height and width
    std::size_t frameHave_ = 0;
    int width_ = 0;
    int height_ = 0;
    int scans_ = 0;
    int frames_ = 0;
    bool refused_ = false;
};

}  // namespace mossbright
