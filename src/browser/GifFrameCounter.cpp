/*
 * Walks a GIF's blocks as a resumable state machine, so the body may be cut into pieces at any
 * byte. Feed takes each byte once: it is skipped, gathered into field_ by Collect, or read alone
 * to choose the next state. The state, the bytes left to skip and the half-filled field carry over
 * between calls, so pieces must come in order. The totals grow as image descriptors complete,
 * before their pixel data is seen.
 */
#include "browser/GifFrameCounter.h"

#include <algorithm>

namespace mossbright {
namespace {

// The header ("GIF89a") and the logical screen descriptor.
constexpr std::size_t StartSize = 13;
// Without the separator byte, which the Block state has already taken.
constexpr std::size_t DescriptorSize = 9;
constexpr unsigned char ExtensionIntroducer = 0x21;
constexpr unsigned char ImageSeparator = 0x2C;
constexpr unsigned char Trailer = 0x3B;

// The size of the first data block of each extension followed (the
// comment's is free, but not empty); 0 for any other label. Plain text
// extensions, which no browser draws, are not followed either.
std::size_t FirstBlockSize(unsigned char label) {
    switch (label) {
        case 0xF9:  // graphic control
            return 4;
        case 0xFF:  // application
            return 11;
        case 0xFE:  // comment
            // Only marks the label as followed: Feed accepts a comment's first block of 1 to 255
            // bytes.
            return 255;
        default:
            return 0;
    }
}

}  // namespace

// The top bit says a table follows; the low three bits, n, give 2^(n+1) colours of three bytes. So
// 0x80 means 6 bytes, 0x87 means 768, and 0x07 none.
std::size_t GifFrameCounter::ColourTable(unsigned char packed) {
    return (packed & 0x80) ? 3u << ((packed & 0x07) + 1) : 0;
}

// Advances the caller's pointer and size past what it takes. `wanted` must stay the same until it
// returns true and may not exceed field_'s 13 bytes. The field then stays readable until the next
// one begins.
bool GifFrameCounter::Collect(const unsigned char*& bytes, std::size_t& size, std::size_t wanted) {
    const std::size_t taken = std::min(size, wanted - have_);
    std::copy(bytes, bytes + taken, field_ + have_);
    have_ += taken;
    bytes += taken;
    size -= taken;
    if (have_ < wanted) return false;
    have_ = 0;
    return true;
}

void GifFrameCounter::Feed(const unsigned char* bytes, std::size_t size) {
    while (size > 0 && state_ != State::End && state_ != State::Refused) {
        // A pending skip goes before the state, which already names what follows the skipped
        // bytes.
        if (skip_ > 0) {
            const std::size_t skipped = std::min(size, skip_);
            skip_ -= skipped;
            bytes += skipped;
            size -= skipped;
            continue;
        }
        switch (state_) {
            case State::Start:
                if (!Collect(bytes, size, StartSize)) break;
                // Byte 10 is the packed field, after six bytes of header and four of width and
                // height.
                skip_ = ColourTable(field_[10]);
                state_ = State::Block;
                break;
            case State::Block: {
                const unsigned char introducer = *bytes++;
                --size;
                state_ = introducer == ExtensionIntroducer ? State::Label
                         : introducer == ImageSeparator    ? State::Descriptor
                         : introducer == Trailer           ? State::End
                                                           : State::Refused;
                break;
            }
            case State::Label:
                label_ = *bytes++;
                --size;
                state_ = FirstBlockSize(label_) == 0 ? State::Refused : State::FirstSubBlock;
                break;
            case State::AppIdentifier:
                if (!Collect(bytes, size, 11)) break;
                state_ = std::equal(field_, field_ + 11, "NETSCAPE2.0") ||
                                 std::equal(field_, field_ + 11, "ANIMEXTS1.0")
                             ? State::AppSubBlock
                             : State::Refused;
                break;
            case State::AppSubBlock:
                // The loop count: one block of three bytes, 1 and the count.
                state_ = *bytes++ == 3 ? State::AppLoop : State::Refused;
                --size;
                break;
            case State::AppLoop:
                if (!Collect(bytes, size, 3)) break;
                state_ = field_[0] == 1 ? State::AppEnd : State::Refused;
                break;
            // Only the terminator may follow, so the whole loop block is 3, 1, two count bytes, 0.
            case State::AppEnd:
                state_ = *bytes++ == 0 ? State::Block : State::Refused;
                --size;
                break;
            case State::FirstSubBlock: {
                // gdk-pixbuf reads an extension of another label, or a first
                // block of another size, by rules of its own: the walks
                // would part there.
                skip_ = *bytes++;
                --size;
                const bool fits = label_ == 0xFE ? skip_ > 0 : skip_ == FirstBlockSize(label_);
                state_ = !fits            ? State::Refused
                         : label_ == 0xFF ? State::AppIdentifier
                                          : State::SubBlock;
                // The identifier's 11 bytes must be collected and compared, not skipped.
                if (label_ == 0xFF) skip_ = 0;
                break;
            }
            case State::CodeSize:
                ++bytes;
                --size;
                state_ = State::SubBlock;
                break;
            case State::Descriptor:
                if (!Collect(bytes, size, DescriptorSize)) break;
                ++frames_;
                // Width and height, little-endian, after the frame's place.
                largestFrame_ =
                    std::max(largestFrame_, std::size_t(field_[4] | field_[5] << 8) *
                                                std::size_t(field_[6] | field_[7] << 8));
                // A local table lies between the descriptor and the code size byte, so it is
                // skipped before CodeSize runs.
                skip_ = ColourTable(field_[8]);
                if (skip_ > 0) ++localTables_;
                state_ = State::CodeSize;
                break;
            // Each length byte skips its data and returns here; 0 ends the chain. For 2, a, b, 0
            // the walk skips a and b, then goes back to Block.
            case State::SubBlock:
                skip_ = *bytes++;
                --size;
                if (skip_ == 0) state_ = State::Block;
                break;
            case State::End:
            case State::Refused:
                break;
        }
    }
}

}  // namespace mossbright
