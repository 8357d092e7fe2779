#pragma once

#include <string>
#include <string_view>

namespace mossbright::test {

/// Pictures for the decoding and fetching tests, made here rather than
/// stored: a PNG, JPEG or BMP of a plain colour (0x1e9f1e), saved by
/// gdk-pixbuf, with the saver's option `key` set to `value` when given
/// ("tEXt::Comment", "icc-profile"...).
std::string SavedImage(const char* type, int width, int height, const char* key = nullptr,
                       const std::string& value = {});
/// A GIF of `frames` one-pixel frames (alternately black and white, 100 ms
/// each, looping) on a width x height screen, written byte by byte.
std::string Gif(int width, int height, int frames);
/// The same GIF of `frames` frames with `between` put after its first frame.
std::string GifWithAfterFirstFrame(int frames, const std::string& between);
/// A real PNG whose header was changed to claim width x height pixels.
std::string PngClaiming(int width, int height);
/// `png` with a chunk of `type` and `data` (its checksum made) right after
/// its header chunk.
std::string PngWithChunk(const std::string& png, std::string_view type, const std::string& data);
/// A 1 x 1 PNG of a palette of one colour, 0x1e9f1e, made fully transparent
/// by a tRNS chunk.
std::string TransparentPalettePng();
/// `bytes` compressed as a zlib stream, as PNG's compressed chunks hold them.
std::string Deflated(const std::string& bytes);

}  // namespace mossbright::test
