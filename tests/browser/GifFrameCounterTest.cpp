#include "browser/GifFrameCounter.h"

#include <gtest/gtest.h>

#include <string>

#include "TestImages.h"

namespace mossbright {
namespace {

GifFrameCounter WalkInPieces(const std::string& bytes, std::size_t piece) {
    GifFrameCounter counter;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        counter.Feed(reinterpret_cast<const unsigned char*>(bytes.data()) + at,
                     std::min(piece, bytes.size() - at));
    }
    return counter;
}

int CountInPieces(const std::string& bytes, std::size_t piece) {
    const GifFrameCounter counter = WalkInPieces(bytes, piece);
    EXPECT_FALSE(counter.refused());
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

TEST(GifFrameCounterTest, StopsAtTheTrailer) {
    EXPECT_EQ(CountInPieces(test::Gif(1, 1, 1) + std::string(20, ','), 1), 1);
}

// Where gdk-pixbuf reads on past what the walk would stop at, the walk
// refuses, so that its count is never below the frames the loader plays.
TEST(GifFrameCounterTest, RefusesWhatItCannotFollow) {
    const std::string screen("GIF89a\x01\x00\x01\x00\x00\x00\x00", 13);
    for (const std::string& after :
         {std::string("x,,,"), std::string(1, '\0'), std::string("\x21\xF9\x00,,,", 6),
          std::string("\x21\xFF\x00,,,", 6)}) {
        for (std::size_t piece : {std::size_t(1), screen.size() + after.size()}) {
            EXPECT_TRUE(WalkInPieces(screen + after, piece).refused())
                << testing::PrintToString(after) << " in pieces of " << piece;
        }
    }
    // An extension with data, and an image whose data is empty, are followed.
    EXPECT_FALSE(WalkInPieces(screen + std::string("\x21\xFE\x01x\x00;", 6), 1).refused());
}

}  // namespace
}  // namespace mossbright
