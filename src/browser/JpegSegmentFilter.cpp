#include "browser/JpegSegmentFilter.h"

#include <algorithm>

namespace mossbright {
namespace {

constexpr unsigned char App0 = 0xE0;
constexpr unsigned char App14 = 0xEE;
constexpr unsigned char App15 = 0xEF;
constexpr unsigned char Comment = 0xFE;
constexpr unsigned char EndOfImage = 0xD9;
constexpr unsigned char StartOfScan = 0xDA;
constexpr unsigned char ArithmeticTables = 0xCC;

// The frame headers: SOF0 to SOF15 but DHT (C4), JPG (C8) and DAC (CC).
bool StartsFrame(unsigned char marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// The markers that stand alone: the start and end of the image, the restart
// markers inside compressed data and TEM.
bool HasNoLength(unsigned char marker) {
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9);
}

bool Dropped(unsigned char marker) {
    return marker == Comment || (marker > App0 && marker <= App15 && marker != App14);
}

}  // namespace

void JpegSegmentFilter::Feed(const unsigned char* bytes, std::size_t size, std::string& passed) {
    const auto pass = [&passed](const unsigned char* from, std::size_t count) {
        passed.append(reinterpret_cast<const char*>(from), count);
    };
    while (size > 0 && state_ != State::End) {
        switch (state_) {
            case State::Scan: {
                // Compressed data, or the bytes libjpeg skips between
                // segments: everything up to the next 0xFF goes on.
                const unsigned char* mark = std::find(bytes, bytes + size, 0xFF);
                pass(bytes, std::size_t(mark - bytes));
                size -= std::size_t(mark - bytes);
                bytes = mark;
                if (size == 0) break;
                ++bytes;
                --size;
                state_ = State::Marker;
                break;
            }
            case State::Marker: {
                const unsigned char code = *bytes++;
                --size;
                if (code == 0xFF) break;  // a fill byte; the code is still to come
                if (code == 0x00 || HasNoLength(code)) {
                    const unsigned char marker[2] = {0xFF, code};
                    pass(marker, 2);
                    state_ = code == EndOfImage ? State::End : State::Scan;
                    break;
                }
                marker_ = code;
                passing_ = !Dropped(code);
                if (code == StartOfScan) ++scans_;
                // Only Huffman-coded baseline, extended and progressive
                // frames, and one of them: libjpeg's arithmetic decoder
                // spun without end on a few corrupt bytes of a 2 x 3 picture.
                if (code == ArithmeticTables || (StartsFrame(code) && (code > 0xC2 || frames_++))) {
                    refused_ = true;
                    state_ = State::End;
                    break;
                }
                frameHave_ = 0;
                state_ = State::Length;
                break;
            }
            case State::Length: {
                length_[have_++] = *bytes++;
                --size;
                if (have_ < 2) break;
                have_ = 0;
                const std::size_t length = std::size_t(length_[0]) << 8 | length_[1];
                if (passing_) {
                    const unsigned char header[4] = {0xFF, marker_, length_[0], length_[1]};
                    pass(header, 4);
                }
                // A length below its own two bytes is libjpeg's to refuse.
                left_ = length > 2 ? length - 2 : 0;
                state_ = left_ > 0 ? State::Payload : State::Scan;
                break;
            }
            case State::Payload: {
                const std::size_t taken = std::min(size, left_);
                if (passing_) pass(bytes, taken);
                if (StartsFrame(marker_) && frameHave_ < sizeof frame_) {
                    const std::size_t kept = std::min(taken, sizeof frame_ - frameHave_);
                    std::copy(bytes, bytes + kept, frame_ + frameHave_);
                    frameHave_ += kept;
                    if (frameHave_ == sizeof frame_) {
                        height_ = frame_[1] << 8 | frame_[2];
                        width_ = frame_[3] << 8 | frame_[4];
                    }
                }
                left_ -= taken;
                bytes += taken;
                size -= taken;
                if (left_ == 0) state_ = State::Scan;
                break;
            }
            case State::End:
                break;
        }
    }
}

}  // namespace mossbright
