/*
 * Checks how many frames are counted in GIF bytes, whether they come singly or all at once, and
 * that commas, the byte 0x2C that opens an image descriptor, count nowhere else.
 */
#include "browser/GifFrameCounter.h"

#include <gtest/gtest.h>

#include <string>

#include "TestImages.h"

namespace mossbright {
namespace {

int CountInPieces(const std::string& bytes, std::size_t piece) {
    GifFrameCounter counter;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        counter.Feed(reinterpret_cast<const unsigned char*>(bytes.data()) + at,
                     std::min(piece, bytes.size() - at));
    }
    return counter.frames();
}

TEST(GifFrameCounterTest, CountsImageDescriptorsHoweverTheBytesArrive) {
    for (int frames : {1, 2, 40}) {
        const std::string gif = test::Gif(14, 14, frames);
        for (std::size_t piece : {std::size_t(1), std::size_t(3), gif.size()}) {
            EXPECT_EQ(CountInPieces(gif, piece), frames) << frames << " in pieces of " << piece;
        }
    }
}

TEST(GifFrameCounterTest, SkipsColourTablesAndSubBlocksThatLookLikeFrames) {
    // A local colour table and an extension whose data are full of 0x2C.
    std::string gif = std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00", 13);
    gif += std::string("\x21\xFE\x03,,,\x00", 7);
    // The flag byte 0x80 announces a local table of two colours, 2 x 3 = 6 bytes: the six commas.
    gif += std::string(
        "\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x80"
        ",,,"
        ",,,",
        16);
    gif += std::string("\x02\x02\x44\x01\x00;", 6);
    EXPECT_EQ(CountInPieces(gif, 1), 1);
}

TEST(GifFrameCounterTest, StopsAtTheTrailerAndAtWhatIsNoBlock) {
    EXPECT_EQ(CountInPieces(test::Gif(1, 1, 1) + std::string(20, ','), 1), 1);
    // The header announces no global table, so the x stands where a block has to begin, and the
    // commas after it must not count.
    EXPECT_EQ(CountInPieces(std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00", 13) + "x,,,", 1), 0);
}

}  // namespace
}  // namespace mossbright
