/*
 * Feeds encoded images to ImageDecoder in pieces of several sizes and checks the picture, or the
 * reason for refusal, that comes out. The tests share one path: append until the decoder refuses
 * or the bytes end, then ask for the result. One table holds bodies that must decode and another
 * those that must be refused, with cases on either side of the limits. Separate tests cover
 * playback and use gdk-pixbuf directly to show that certain refusals are the decoder's own.
 */
#include "browser/ImageDecoder.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "TestImages.h"

namespace mossbright {
namespace {

using test::Gif;
using test::PngClaiming;
using test::SavedImage;

// Feeds `bytes` in pieces of `piece` bytes, as reads from the network come.
std::shared_ptr<const Picture> Decode(ImageDecoder& decoder, const std::string& bytes,
                                      std::size_t piece) {
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        // A refusal ends the feeding but not the call: Finish still runs, and the tests then read
        // the reason from the decoder. An empty body goes straight to Finish.
        if (!decoder.Append(bytes.data() + at, std::min(piece, bytes.size() - at))) break;
    }
    return decoder.Finish();
}

struct DecodedCase {
    const char* name;
    std::string bytes;
    int width;
    int height;
    bool animated;
};

class DecodesTest : public ::testing::TestWithParam<DecodedCase> {};

TEST_P(DecodesTest, WholeAndByteByByte) {
    for (std::size_t piece : {std::size_t(1), std::size_t(7), GetParam().bytes.size()}) {
        ImageDecoder decoder;
        const auto picture = Decode(decoder, GetParam().bytes, piece);
        ASSERT_TRUE(picture) << "in pieces of " << piece << ": " << decoder.failure();
        EXPECT_EQ(decoder.failure(), "");
        EXPECT_EQ(picture->width(), GetParam().width);
        EXPECT_EQ(picture->height(), GetParam().height);
        EXPECT_EQ(picture->animated(), GetParam().animated);
    }
}

// The last two cases sit on the limits: 256 pixels a side and 32 frames pass here, while 257 and
// 33 are refused in the table further down.
INSTANTIATE_TEST_SUITE_P(
    Formats, DecodesTest,
    ::testing::Values(DecodedCase{"Png", SavedImage("png", 20, 10), 20, 10, false},
                      DecodedCase{"Jpeg", SavedImage("jpeg", 20, 10), 20, 10, false},
                      DecodedCase{"StillGif", Gif(14, 14, 1), 14, 14, false},
                      DecodedCase{"AnimatedGif", Gif(14, 14, 3), 14, 14, true},
                      // Long but narrow: within every cap.
                      DecodedCase{"PngAtTheSideCap", SavedImage("png", 256, 16), 256, 16, false},
                      DecodedCase{"GifAtTheFrameCap", Gif(14, 14, 32), 14, 14, true}),
    [](const auto& info) { return info.param.name; });

TEST(ImageDecoderTest, AnAnimationPlaysItsFrames) {
    ImageDecoder decoder;
    const auto picture = Decode(decoder, Gif(1, 1, 2), 1);
    ASSERT_TRUE(picture) << decoder.failure();
    // GdkPixbufAnimation's iterator still takes GTimeVal.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GTimeVal start = {0, 0};
    GdkPixbufAnimationIter* iter = gdk_pixbuf_animation_get_iter(picture->animation(), &start);
    EXPECT_EQ(gdk_pixbuf_animation_iter_get_delay_time(iter), 100);
    // Read out before the advance, since the iterator may reuse its pixbuf for the next frame.
    const guchar first = gdk_pixbuf_get_pixels(gdk_pixbuf_animation_iter_get_pixbuf(iter))[0];
    // The times are passed in, so nothing waits: 150 ms, given in microseconds, lies past the
    // first frame's 100 ms and so in the second.
    GTimeVal later = {0, 150 * 1000};
    gdk_pixbuf_animation_iter_advance(iter, &later);
    const guchar second = gdk_pixbuf_get_pixels(gdk_pixbuf_animation_iter_get_pixbuf(iter))[0];
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_object_unref(iter);
    EXPECT_EQ(first, 0x00);
    EXPECT_EQ(second, 0xFF);
}

struct RefusedCase {
    const char* name;
    std::string bytes;
    const char* failure;
    DecodeLimits limits = {};
};

class RefusesTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusesTest, WithItsReason) {
    // The empty body would give a piece of zero bytes, hence the lower bound of 1.
    for (std::size_t piece : {std::size_t(1), std::max<std::size_t>(GetParam().bytes.size(), 1)}) {
        ImageDecoder decoder(GetParam().limits);
        EXPECT_FALSE(Decode(decoder, GetParam().bytes, piece)) << "in pieces of " << piece;
        EXPECT_EQ(decoder.failure(), GetParam().failure) << "in pieces of " << piece;
        // Refused for good.
        EXPECT_FALSE(decoder.Append("GIF89a", 6));
    }
}

DecodeLimits BodyAtMost(std::size_t bytes) {
    DecodeLimits limits;
    limits.maxBodyBytes = bytes;
    return limits;
}

const std::string Svg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"14\" height=\"14\">"
    "<rect width=\"14\" height=\"14\" fill=\"green\"/></svg>";

// The 40 bytes of HalfAPng reach past the 33 of signature and header, so the size is there but the
// picture is not. 200 x 200 makes 40000 pixels though each side is below 256; two frames of 100 x
// 100 make 20000 and are refused, where a single one of 10000 is kept. BodyOverItsCap uses the PNG
// that decodes under the default limits, so its cap of 50 bytes is what refuses it.
INSTANTIATE_TEST_SUITE_P(
    Bodies, RefusesTest,
    ::testing::Values(
        // Formats gdk-pixbuf could load (see the next test) but that are refused.
        RefusedCase{"Svg", Svg, "not an image"},
        RefusedCase{"Bmp", SavedImage("bmp", 14, 14), "not an image"},
        RefusedCase{"Ico", SavedImage("ico", 14, 14), "not an image"},
        RefusedCase{"Html", "<html><body>Not found</body></html>", "not an image"},
        RefusedCase{"Empty", "", "not an image"},
        RefusedCase{"TooShortToTell", "GIF8", "not an image"},
        RefusedCase{"HalfAPng", SavedImage("png", 20, 10).substr(0, 40), "not an image"},
        RefusedCase{"GarbageAfterTheSignature", "\x89PNG\r\n\x1a\n garbage and more garbage",
                    "not an image"},
        RefusedCase{"PngClaimingHuge", PngClaiming(10000, 10000), "too large"},
        RefusedCase{"PngTooWide", SavedImage("png", 257, 1), "too large"},
        RefusedCase{"PngTooHigh", SavedImage("png", 1, 257), "too large"},
        // Within the sides, but more pixels than a picture may keep.
        RefusedCase{"PngTooManyPixels", SavedImage("png", 200, 200), "too large"},
        RefusedCase{"JpegTooWide", SavedImage("jpeg", 300, 10), "too large"},
        RefusedCase{"GifScreenTooWide", Gif(300, 10, 1), "too large"},
        RefusedCase{"GifTooManyFrames", Gif(14, 14, 33), "too large"},
        // 100 x 100 is kept once when still, twice when it plays.
        RefusedCase{"AnimationTooManyPixels", Gif(100, 100, 2), "too large"},
        RefusedCase{"BodyOverItsCap", SavedImage("png", 20, 10), "too large", BodyAtMost(50)}),
    [](const auto& info) { return info.param.name; });

// Shows that the refusals above come from the decoder and not from a loader that is missing. It
// needs gdk-pixbuf's SVG, BMP and ICO loaders to be installed.
TEST(ImageDecoderTest, TheRefusedFormatsAreOnesGdkPixbufWouldLoad) {
    for (const std::string& bytes : {Svg, SavedImage("bmp", 14, 14), SavedImage("ico", 14, 14)}) {
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
        const bool written = gdk_pixbuf_loader_write(
            loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr);
        // Closed whether or not the write succeeded, since a loader must be closed before its last
        // reference goes. The pixbuf checked next belongs to the loader and is not released
        // separately.
        const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
        EXPECT_TRUE(written && closed && gdk_pixbuf_loader_get_pixbuf(loader))
            << bytes.substr(0, 4);
        g_object_unref(loader);
    }
}

TEST(ImageDecoderTest, AStillGifOfTheSameSizeIsKept) {
    ImageDecoder decoder;
    EXPECT_TRUE(Decode(decoder, Gif(100, 100, 1), 1)) << decoder.failure();
}

}  // namespace
}  // namespace mossbright
