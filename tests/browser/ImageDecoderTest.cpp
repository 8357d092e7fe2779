#include "browser/ImageDecoder.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "TestImages.h"

namespace mossbright {
namespace {

using test::Deflated;
using test::Gif;
using test::GifWithAfterFirstFrame;
using test::PngClaiming;
using test::PngWithChunk;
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
        ASSERT_TRUE(picture) << "in pieces of " << piece << ": " << decoder.outcome().Text();
        EXPECT_TRUE(decoder.outcome().ok());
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
    ASSERT_TRUE(picture) << decoder.outcome().Text();
    // GdkPixbufAnimation's iterator still takes GTimeVal.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GTimeVal start = {0, 0};
    GdkPixbufAnimationIter* iter = gdk_pixbuf_animation_get_iter(picture->animation(), &start);
    EXPECT_EQ(gdk_pixbuf_animation_iter_get_delay_time(iter), 100);
    const guchar first = gdk_pixbuf_get_pixels(gdk_pixbuf_animation_iter_get_pixbuf(iter))[0];
    GTimeVal later = {0, 150 * 1000};
    gdk_pixbuf_animation_iter_advance(iter, &later);
    const guchar second = gdk_pixbuf_get_pixels(gdk_pixbuf_animation_iter_get_pixbuf(iter))[0];
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_object_unref(iter);
    EXPECT_EQ(first, 0x00);
    EXPECT_EQ(second, 0xFF);
}

// A progressive JPEG's markers for an 8 x 8 picture with `scans` scans of
// one byte each: what the walk counts, whatever libjpeg would make of it.
std::string JpegOfScans(int scans) {
    std::string jpeg("\xFF\xD8", 2);
    jpeg += std::string("\xFF\xC2\x00\x0B\x08\x00\x08\x00\x08\x01\x01\x11\x00", 13);
    for (int k = 0; k < scans; ++k) {
        jpeg += std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x00\x00", 10) + '\x01';
    }
    return jpeg + std::string("\xFF\xD9", 2);
}

struct RefusedCase {
    const char* name;
    std::string bytes;
    FetchFailure failure;
    DecodeLimits limits = {};
};

class RefusesTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusesTest, WithItsReason) {
    for (std::size_t piece : {std::size_t(1), std::max<std::size_t>(GetParam().bytes.size(), 1)}) {
        ImageDecoder decoder(GetParam().limits);
        EXPECT_FALSE(Decode(decoder, GetParam().bytes, piece)) << "in pieces of " << piece;
        EXPECT_EQ(decoder.outcome().kind(), GetParam().failure) << "in pieces of " << piece;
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

// Frames that gdk-pixbuf reads where a walk that ends an extension at its
// first empty data block sees a comment: the loader takes the length byte
// after an empty graphic control block for more of its data.
std::string FramesHiddenInComments(int comments) {
    const std::string frame = std::string("\x21\xF9\x04\x04\x0A\x00\x00\x00", 8) +
                              std::string("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10) +
                              std::string("\x02\x02\x44\x01\x00", 5);
    // The loader skips 0x21 bytes (the comment's label, its length and 31
    // bytes of it), meets a 0 that ends the extension, then frames and bytes
    // it skips as junk.
    std::string data = std::string(31, 'x') + '\0';
    for (int k = 0; k < 9; ++k) data += frame;
    data.resize(255, 'x');
    std::string hidden;
    for (int k = 0; k < comments; ++k) {
        hidden += std::string("\x21\xF9\x00\x21\xFE\xFF", 6) + data + '\0';
    }
    return hidden;
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, RefusesTest,
    ::testing::Values(
        // Formats gdk-pixbuf could load (see the next test) but that are refused.
        RefusedCase{"Svg", Svg, FetchFailure::NotAnImage},
        RefusedCase{"Bmp", SavedImage("bmp", 14, 14), FetchFailure::NotAnImage},
        RefusedCase{"Ico", SavedImage("ico", 14, 14), FetchFailure::NotAnImage},
        RefusedCase{"Html", "<html><body>Not found</body></html>", FetchFailure::NotAnImage},
        RefusedCase{"Empty", "", FetchFailure::NotAnImage},
        RefusedCase{"TooShortToTell", "GIF8", FetchFailure::NotAnImage},
        RefusedCase{"HalfAPng", SavedImage("png", 20, 10).substr(0, 40), FetchFailure::NotAnImage},
        RefusedCase{"GarbageAfterTheSignature", "\x89PNG\r\n\x1a\n garbage and more garbage",
                    FetchFailure::NotAnImage},
        RefusedCase{"PngClaimingHuge", PngClaiming(10000, 10000), FetchFailure::TooLarge},
        RefusedCase{"PngTooWide", SavedImage("png", 257, 1), FetchFailure::TooLarge},
        RefusedCase{"PngTooHigh", SavedImage("png", 1, 257), FetchFailure::TooLarge},
        // Within the sides, but more pixels than a picture may keep.
        RefusedCase{"PngTooManyPixels", SavedImage("png", 200, 200), FetchFailure::TooLarge},
        RefusedCase{"JpegTooWide", SavedImage("jpeg", 300, 10), FetchFailure::TooLarge},
        RefusedCase{"GifScreenTooWide", Gif(300, 10, 1), FetchFailure::TooLarge},
        RefusedCase{"GifTooManyFrames", Gif(14, 14, 33), FetchFailure::TooLarge},
        // 100 x 100 is kept once when still, twice when it plays.
        RefusedCase{"AnimationTooManyPixels", Gif(100, 100, 2), FetchFailure::TooLarge},
        RefusedCase{"BodyOverItsCap", SavedImage("png", 20, 10), FetchFailure::TooLarge,
                    BodyAtMost(50)},
        // Dropped before the loader, so only the body's own cap stops it.
        RefusedCase{"PngBodyOverTheDefaultCap",
                    PngWithChunk(SavedImage("png", 20, 10), "tEXt",
                                 std::string("Comment\0", 8) + std::string(1 << 20, 'x')),
                    FetchFailure::TooLarge},
        // 20000 x 10000 on a 14 x 14 screen: gdk-pixbuf allocates the
        // frame's size before it draws it clipped.
        RefusedCase{"GifFrameLargerThanItsScreen",
                    std::string(Gif(14, 14, 1)).replace(19 + 8 + 5, 4, "\x20\x4E\x10\x27"),
                    FetchFailure::TooLarge},
        // gdk-pixbuf skips a byte that starts no block and plays on.
        RefusedCase{"GifJunkBetweenFrames", GifWithAfterFirstFrame(40, "x"),
                    FetchFailure::NotAnImage},
        RefusedCase{"GifFramesHiddenFromTheWalk",
                    GifWithAfterFirstFrame(1, FramesHiddenInComments(5)), FetchFailure::NotAnImage},
        // Extensions gdk-pixbuf reads by rules of its own: behind such ones
        // the fuzzer hid frames of 21589 x 11590 from the walk.
        RefusedCase{"GifExtensionOfNoDefinedLabel",
                    GifWithAfterFirstFrame(1, std::string("\x21\x30\x03\x01\x00\x00\x00", 7)),
                    FetchFailure::NotAnImage},
        RefusedCase{
            "GifApplicationExtensionOfAnotherName",
            GifWithAfterFirstFrame(1,
                                   std::string("\x21\xFF\x0BNETSCAPE2.1\x03\x01\x00\x00\x00", 19)),
            FetchFailure::NotAnImage},
        RefusedCase{"GifGraphicControlOfAnotherSize",
                    GifWithAfterFirstFrame(1, std::string("\x21\xF9\x03\x00\x00\x00\x00", 7)),
                    FetchFailure::NotAnImage}),
    [](const auto& info) { return info.param.name; });

// libjpeg decodes a progressive picture again for every scan: the scans are
// counted before the loader sees them (fed in one piece, for libjpeg refuses
// these scans' missing tables when it sees them one by one).
TEST(ImageDecoderTest, AJpegOfTooManyScansIsRefusedBeforeTheLoaderDecodesThem) {
    for (const auto& [scans, failure] :
         {std::pair{64, FetchFailure::NotAnImage}, std::pair{65, FetchFailure::TooLarge}}) {
        ImageDecoder decoder;
        const std::string jpeg = JpegOfScans(scans);
        EXPECT_FALSE(Decode(decoder, jpeg, jpeg.size()));
        EXPECT_EQ(decoder.outcome().kind(), failure) << scans << " scans";
    }
}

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
    EXPECT_TRUE(Decode(decoder, Gif(100, 100, 1), 1)) << decoder.outcome().Text();
}

TEST(ImageDecoderTest, TheFramesHiddenFromTheWalkAreOnesGdkPixbufPlays) {
    const std::string gif = GifWithAfterFirstFrame(1, FramesHiddenInComments(5));
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("gif", nullptr);
    ASSERT_TRUE(gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(gif.data()),
                                        gif.size(), nullptr));
    ASSERT_TRUE(gdk_pixbuf_loader_close(loader, nullptr));
    // 46 frames of 100 ms, played once: a frame is still on show after
    // 4.5 s (one frame alone would have ended, with no delay left).
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GTimeVal start = {0, 0};
    GdkPixbufAnimationIter* iter =
        gdk_pixbuf_animation_get_iter(gdk_pixbuf_loader_get_animation(loader), &start);
    GTimeVal late = {4, 550 * 1000};
    gdk_pixbuf_animation_iter_advance(iter, &late);
    EXPECT_EQ(gdk_pixbuf_animation_iter_get_delay_time(iter), 50);
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_object_unref(iter);
    g_object_unref(loader);
}

// The options gdk-pixbuf attached to the picture, in bytes of text.
std::size_t OptionBytes(const Picture& picture) {
    GdkPixbuf* still = gdk_pixbuf_animation_get_static_image(picture.animation());
    GHashTable* options = gdk_pixbuf_get_options(still);
    std::size_t bytes = 0;
    GHashTableIter at;
    gpointer key = nullptr, value = nullptr;
    g_hash_table_iter_init(&at, options);
    while (g_hash_table_iter_next(&at, &key, &value)) {
        bytes += std::strlen(static_cast<const char*>(key)) +
                 std::strlen(static_cast<const char*>(value));
    }
    g_hash_table_destroy(options);
    return bytes;
}

struct CarriedCase {
    const char* name;
    std::string bytes;
};

class KeepsOnlyThePixelsTest : public ::testing::TestWithParam<CarriedCase> {};

// Text, profiles and unknown data ride along with the pixels; the picture
// keeps its pixels, as drawn before, and none of the rest.
TEST_P(KeepsOnlyThePixelsTest, WhateverTheBodyCarries) {
    for (std::size_t piece : {std::size_t(1), std::size_t(4096), GetParam().bytes.size()}) {
        ImageDecoder decoder;
        const auto picture = Decode(decoder, GetParam().bytes, piece);
        ASSERT_TRUE(picture) << "in pieces of " << piece << ": " << decoder.outcome().Text();
        EXPECT_LT(OptionBytes(*picture), 100u) << "in pieces of " << piece;
        GdkPixbuf* still = gdk_pixbuf_animation_get_static_image(picture->animation());
        EXPECT_EQ(gdk_pixbuf_get_width(still), 20);
        const guchar* pixel = gdk_pixbuf_get_pixels(still);
        // JPEG is lossy: near the colour saved.
        EXPECT_LE(std::abs(pixel[0] - 0x1e) + std::abs(pixel[1] - 0x9f) + std::abs(pixel[2] - 0x1e),
                  12);
    }
}

const std::string Text(60000, 'x');

std::string Base64(const std::string& bytes) {
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string text = encoded;
    g_free(encoded);
    return text;
}

const std::string Png = SavedImage("png", 20, 10);

INSTANTIATE_TEST_SUITE_P(
    Chunks, KeepsOnlyThePixelsTest,
    ::testing::Values(
        CarriedCase{"PngText", PngWithChunk(Png, "tEXt", std::string("Comment\0", 8) + Text)},
        CarriedCase{"PngTextSavedByGdkPixbuf", SavedImage("png", 20, 10, "tEXt::Comment", Text)},
        // 1 MiB inflated from about a kilobyte.
        CarriedCase{"PngCompressedText", PngWithChunk(Png, "zTXt",
                                                      std::string("Comment\0\0", 9) +
                                                          Deflated(std::string(1 << 20, 'x')))},
        CarriedCase{"PngInternationalText", PngWithChunk(Png, "iTXt",
                                                         std::string("Comment\0\1\0\0\0", 12) +
                                                             Deflated(std::string(1 << 20, 'x')))},
        CarriedCase{"PngExif", PngWithChunk(Png, "eXIf", "MM\0*" + Text)},
        CarriedCase{"PngUnknownChunk", PngWithChunk(Png, "quUx", Text)},
        CarriedCase{"JpegIccProfile", SavedImage("jpeg", 20, 10, "icc-profile", Base64(Text))}),
    [](const auto& info) { return info.param.name; });

TEST(ImageDecoderTest, APalettesTransparencyIsKept) {
    ImageDecoder decoder;
    const auto picture = Decode(decoder, test::TransparentPalettePng(), 1);
    ASSERT_TRUE(picture) << decoder.outcome().Text();
    GdkPixbuf* still = gdk_pixbuf_animation_get_static_image(picture->animation());
    ASSERT_TRUE(gdk_pixbuf_get_has_alpha(still));
    const guchar* pixel = gdk_pixbuf_get_pixels(still);
    EXPECT_EQ(pixel[0], 0x1e);
    EXPECT_EQ(pixel[3], 0x00);
}

}  // namespace
}  // namespace mossbright
