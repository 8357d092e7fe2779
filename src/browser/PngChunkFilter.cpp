/*
 * Runs a small state machine over a byte stream cut at any point: the signature passes through,
 * then headers and bodies alternate for as long as input comes. Each header decides whether its
 * body is passed or skipped. The position is kept in members between calls, so one filter serves
 * one stream, fed in order.
 */
#include "browser/PngChunkFilter.h"

#include <algorithm>
#include <cstdint>

namespace mossbright {
namespace {

constexpr std::size_t SignatureSize = 8;
constexpr std::size_t HeaderSize = 8;
constexpr std::size_t ChecksumSize = 4;

// Bit 5 of a chunk name's first letter marks it ancillary (a small letter).
bool Critical(const unsigned char* type) {
    return (type[0] & 0x20) == 0;
}

bool IsTransparency(const unsigned char* type) {
    return std::equal(type, type + 4, "tRNS");
}

}  // namespace

void PngChunkFilter::Feed(const unsigned char* bytes, std::size_t size, std::string& passed) {
    const auto pass = [&passed](const unsigned char* from, std::size_t count) {
        passed.append(reinterpret_cast<const char*>(from), count);
    };
    while (size > 0) {
        switch (state_) {
            case State::Signature: {
                const std::size_t taken = std::min(size, SignatureSize - have_);
                pass(bytes, taken);
                have_ += taken;
                bytes += taken;
                size -= taken;
                if (have_ == SignatureSize) {
                    have_ = 0;
                    state_ = State::Header;
                }
                break;
            }
            case State::Header: {
                const std::size_t taken = std::min(size, HeaderSize - have_);
                std::copy(bytes, bytes + taken, header_ + have_);
                have_ += taken;
                bytes += taken;
                size -= taken;
                // A header split between two calls waits in header_. Nothing of it is passed yet,
                // because the decision needs the type in its last four bytes.
                if (have_ < HeaderSize) break;
                have_ = 0;
                const std::uint32_t length = std::uint32_t(header_[0]) << 24 |
                                             std::uint32_t(header_[1]) << 16 |
                                             std::uint32_t(header_[2]) << 8 | header_[3];
                // The checksum is counted with the data, so both pass or drop together: a length
                // of 13 leaves 17 bytes, and an empty chunk still leaves 4.
                left_ = std::size_t(length) + ChecksumSize;
                passing_ = Critical(header_ + 4) || IsTransparency(header_ + 4);
                if (passing_) pass(header_, HeaderSize);
                state_ = State::Data;
                break;
            }
            case State::Data: {
                const std::size_t taken = std::min(size, left_);
                if (passing_) pass(bytes, taken);
                left_ -= taken;
                bytes += taken;
                size -= taken;
                if (left_ == 0) state_ = State::Header;
                break;
            }
        }
    }
}

}  // namespace mossbright
