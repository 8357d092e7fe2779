#pragma once

#include <cstddef>

namespace mossbright {

/// Counts the frames of a GIF as its bytes arrive, by walking its blocks
/// (the header, the colour tables, extensions and image descriptors, each
/// followed by its data sub-blocks). The decoder needs the count before it
/// hands the bytes on: gdk-pixbuf keeps every frame of an animation, so a
/// body of many tiny frames must be refused before it is stored. Only the
/// structure is read; whether the frames decode is the decoder's business.
class GifFrameCounter {
  public:
    /// Walks the next `size` bytes of the body.
    void Feed(const unsigned char* bytes, std::size_t size);
    /// The image descriptors met so far.
    int frames() const { return frames_; }

  private:
    enum class State { Start, Block, Label, Descriptor, CodeSize, SubBlock, End };

    /// Collects `wanted` bytes of a fixed-size field into field_; returns
    /// whether they are all there.
    bool Collect(const unsigned char*& bytes, std::size_t& size, std::size_t wanted);
    /// The size of the colour table a packed field announces.
    static std::size_t ColourTable(unsigned char packed);

    State state_ = State::Start;
    std::size_t skip_ = 0;
    unsigned char field_[13] = {};
    std::size_t have_ = 0;
    int frames_ = 0;
};

}  // namespace mossbright
