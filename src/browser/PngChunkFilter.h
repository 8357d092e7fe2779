#pragma once

#include <cstddef>
#include <string>

namespace mossbright {

/// Passes on, of a PNG body arriving in pieces, only the chunks that make
/// its pixels: the signature, the critical chunks (IHDR, PLTE, IDAT, IEND
/// and any other whose name starts with a capital, which libpng then
/// refuses) and tRNS, the transparency. Every other ancillary chunk is
/// dropped whole, unread: gdk-pixbuf copies each text chunk (tEXt, zTXt,
/// iTXt, up to 8 MB inflated apiece) and the ICC profile into the picture's
/// options, which no cap on pixels bounds, and draws none of them. Chunks
/// are taken by their length field alone; their checksums are libpng's to
/// check.
class PngChunkFilter {
  public:
    /// Walks the next `size` bytes of the body and appends to `passed` those
    /// the loader is to see.
    void Feed(const unsigned char* bytes, std::size_t size, std::string& passed);

  private:
    enum class State { Signature, Header, Data };

    State state_ = State::Signature;
    unsigned char header_[8] = {};  ///< a chunk's length and type
    std::size_t have_ = 0;
    std::size_t left_ = 0;  ///< bytes of data and checksum still to come
    bool passing_ = false;  ///< whether the current chunk goes on
};

}  // namespace mossbright
