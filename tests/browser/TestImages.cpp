#include "TestImages.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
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

std::string SavedImage(const char* type, int width, int height) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    gdk_pixbuf_fill(pixbuf, 0x1e9f1eff);
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    const bool saved = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type, &error, nullptr);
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
