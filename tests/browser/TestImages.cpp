#include "TestImages.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdint>

namespace mossbright::test {
namespace {

void PutLittle16(std::string& bytes, int value) {
    bytes += char(value & 0xFF);
    bytes += char((value >> 8) & 0xFF);
}

void PutBig32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = char((value >> (24 - 8 * i)) & 0xFF);
}

// PNG's chunk checksum (CRC-32, as in zlib).
std::uint32_t Crc32(const std::string& bytes, std::size_t from, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = from; i < from + size; ++i) {
        crc ^= static_cast<unsigned char>(bytes[i]);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

}  // namespace

std::string SavedImage(const char* type, int width, int height, const char* key,
                       const std::string& value) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    gdk_pixbuf_fill(pixbuf, 0x1e9f1eff);
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    char* keys[] = {const_cast<char*>(key), nullptr};
    char* values[] = {const_cast<char*>(value.c_str()), nullptr};
    const bool saved =
        gdk_pixbuf_save_to_bufferv(pixbuf, &buffer, &size, type, keys, values, &error);
    g_object_unref(pixbuf);
    EXPECT_TRUE(saved) << type << ": " << (error ? error->message : "");
    if (error) g_error_free(error);
    std::string bytes(buffer ? buffer : "", size);
    g_free(buffer);
    return bytes;
}

std::string Gif(int width, int height, int frames) {
    std::string gif = "GIF89a";
    PutLittle16(gif, width);
    PutLittle16(gif, height);
    // A global table of two colours: black and white.
    gif += std::string(
        "\x80\x00\x00"
        "\x00\x00\x00"
        "\xFF\xFF\xFF",
        9);
    if (frames > 1) gif += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (int frame = 0; frame < frames; ++frame) {
        // 100 ms, then the next frame replaces this one.
        gif += std::string("\x21\xF9\x04\x04\x0A\x00\x00\x00", 8);
        gif += std::string("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
        // LZW, code size 2: clear, the pixel's colour, end.
        gif += std::string(frame % 2 ? "\x02\x02\x4C\x01\x00" : "\x02\x02\x44\x01\x00", 5);
    }
    return gif + ";";
}

std::string GifWithAfterFirstFrame(int frames, const std::string& between) {
    // The header, the colour table and the looping extension, then frames
    // of 23 bytes each.
    std::string gif = Gif(14, 14, frames);
    return gif.insert(13 + 6 + (frames > 1 ? 19 : 0) + 23, between);
}

std::string PngClaiming(int width, int height) {
    std::string png = SavedImage("png", 1, 1);
    // The signature (8), then IHDR's length and type (8) and its width and
    // height, then its checksum over type and data (17 bytes from 12).
    PutBig32(png, 16, std::uint32_t(width));
    PutBig32(png, 20, std::uint32_t(height));
    PutBig32(png, 29, Crc32(png, 12, 17));
    return png;
}

}  // namespace mossbright::test

namespace mossbright::test {
namespace {

// A PNG chunk: length, type, data and its checksum over type and data.
std::string Chunk(std::string_view type, const std::string& data) {
    std::string chunk(8, '\0');
    PutBig32(chunk, 0, std::uint32_t(data.size()));
    chunk.replace(4, 4, type);
    chunk += data + std::string(4, '\0');
    PutBig32(chunk, chunk.size() - 4, Crc32(chunk, 4, chunk.size() - 8));
    return chunk;
}

}  // namespace

std::string PngWithChunk(const std::string& png, std::string_view type, const std::string& data) {
    // The signature (8) and the header chunk (25).
    return std::string(png).insert(33, Chunk(type, data));
}

std::string TransparentPalettePng() {
    // The header, the palette, its transparency, the one row (filter 0,
    // index 0), the end.
    return "\x89PNG\r\n\x1a\n" + Chunk("IHDR", std::string("\0\0\0\1\0\0\0\1\x08\x03\0\0\0", 13)) +
           Chunk("PLTE", "\x1e\x9f\x1e") + Chunk("tRNS", std::string(1, '\0')) +
           Chunk("IDAT", Deflated(std::string(2, '\0'))) + Chunk("IEND", "");
}

std::string Deflated(const std::string& bytes) {
    GZlibCompressor* compressor = g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_ZLIB, 9);
    std::string out(bytes.size() + 1024, '\0');
    gsize read = 0, written = 0;
    GError* error = nullptr;
    const GConverterResult result =
        g_converter_convert(G_CONVERTER(compressor), bytes.data(), bytes.size(), out.data(),
                            out.size(), G_CONVERTER_INPUT_AT_END, &read, &written, &error);
    EXPECT_EQ(result, G_CONVERTER_FINISHED) << (error ? error->message : "");
    if (error) g_error_free(error);
    g_object_unref(compressor);
    out.resize(written);
    return out;
}

}  // namespace mossbright::test
