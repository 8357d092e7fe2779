/*
 * Counts a GIF body's frames in one forward pass, decoding no pixels. LoaderFrames moves a Reader
 * past the header and global colour table, then from block to block. Byte and Skip check no
 * bounds, so a Has call must cover their bytes first.
 */
#include "GifLoaderModel.h"

#include <cstddef>

namespace mossbright::fuzz {
namespace {

class Reader {
  public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    // Cannot wrap, because at_ never passes the end while each read is checked first.
    bool Has(std::size_t count) const { return bytes_.size() - at_ >= count; }
    unsigned char Byte() { return static_cast<unsigned char>(bytes_[at_++]); }
    void Skip(std::size_t count) { at_ += count; }
    /// One data block: its length byte and that many bytes. Returns its
    /// length, or -1 when the body ends first.
    int Block() {
        if (!Has(1)) return -1;
        const int length = Byte();
        if (!Has(std::size_t(length))) return -1;
        Skip(std::size_t(length));
        return length;
    }
    /// Data blocks up to an empty one; false when the body ends first.
    bool Blocks() {
        for (;;) {
            const int length = Block();
            if (length < 0) return false;
            if (length == 0) return true;
        }
    }

  private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

}  // namespace

int LoaderFrames(std::string_view bytes) {
    Reader in(bytes);
    if (!in.Has(13)) return 0;
    in.Skip(10);
    const unsigned char packed = in.Byte();
    in.Skip(2);
    if (packed & 0x80) {
        // Three bytes per colour: packed 0x87 gives 3 << 8 = 768.
        const std::size_t table = 3u << ((packed & 0x07) + 1);
        if (!in.Has(table)) return 0;
        in.Skip(table);
    }
    int frames = 0;
    while (in.Has(1)) {
        const unsigned char introducer = in.Byte();
        if (introducer == ';') break;
        if (introducer == '!') {
            if (!in.Has(1)) break;
            const unsigned char label = in.Byte();
            // After the label 0xF9, bytes 00 00 are both consumed: Block takes the first, Blocks
            // ends on the second.
            if ((label == 0xF9 || label == 0xFF) && in.Block() < 0) break;
            if (!in.Blocks()) break;
        } else if (introducer == ',') {
            if (!in.Has(9)) break;
            in.Skip(8);
            const unsigned char local = in.Byte();
            if (local & 0x80) {
                const std::size_t table = 3u << ((local & 0x07) + 1);
                if (!in.Has(table)) break;
                in.Skip(table);
            }
            if (!in.Has(1) || in.Byte() >= 12) break;
            // Counted before the pixel data, so a body cut off inside it keeps this frame.
            ++frames;
            if (!in.Blocks()) break;
        }
    }
    return frames;
}

}  // namespace mossbright::fuzz
