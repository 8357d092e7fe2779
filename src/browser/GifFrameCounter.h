#pragma once

#include <cstddef>

namespace mossbright {

/// Counts the frames of a GIF as its bytes arrive, by walking its blocks
/// (the header, the colour tables, extensions and image descriptors, each
/// followed by its data sub-blocks). The decoder needs the count before it
/// hands the bytes on: gdk-pixbuf keeps every frame of an animation, so a
/// body of many tiny frames must be refused before it is stored. Only the
/// structure is read; whether the frames decode is the decoder's business.
///
/// The count holds only for bytes the walk understands, so whatever it
/// cannot follow refuses the body: a byte between blocks that starts none
/// (gdk-pixbuf skips it and reads on, so one junk byte would end a walk
/// that stops there while the loader goes on to play thousands of frames),
/// an extension whose first data block is empty (gdk-pixbuf reads the next
/// length byte as data of a graphic control or application extension, so
/// the two walks would part there), and an extension other than a graphic
/// control, a comment or a loop count (NETSCAPE2.0 or ANIMEXTS1.0, in its
/// one form), or one whose first block has not its defined size: gdk-pixbuf
/// reads those by rules of its own, and frames far larger than the screen
/// hid behind them.
class GifFrameCounter {
  public:
    /// Walks the next `size` bytes of the body.
    void Feed(const unsigned char* bytes, std::size_t size);
    /// The image descriptors met so far.
    int frames() const { return frames_; }
    /// The image descriptors with a colour table of their own, which
    /// gdk-pixbuf keeps as 768 bytes each whatever their size.
    int localColourTables() const { return localTables_; }
    /// The most pixels one image descriptor claims. gdk-pixbuf decodes each
    /// frame into a buffer of the frame's own size, however small the
    /// screen it is drawn on.
    std::size_t largestFramePixels() const { return largestFrame_; }
    /// Whether the bytes left the structure the walk can follow; the count
    /// then says nothing, and the body must be refused.
    bool refused() const { return state_ == State::Refused; }

  private:
    enum class State {
        Start,
        Block,
        Label,
        FirstSubBlock,
        AppIdentifier,
        AppSubBlock,
        AppLoop,
        AppEnd,
        Descriptor,
        CodeSize,
        SubBlock,
        End,
        Refused
    };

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
    int localTables_ = 0;
    std::size_t largestFrame_ = 0;
    unsigned char label_ = 0;  ///< the label of the extension being walked
};

}  // namespace mossbright
