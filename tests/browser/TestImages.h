#pragma once

#include <string>

namespace mossbright::test {

/// Pictures for the decoding and fetching tests, made here rather than
/// stored: a PNG, JPEG or BMP of a plain colour, saved by gdk-pixbuf.
std::string SavedImage(const char* type, int width, int height);
/// A GIF of `frames` one-pixel frames (alternately black and white, 100 ms
/// each, looping) on a width x height screen, written byte by byte.
std::string Gif(int width, int height, int frames);
/// A real PNG whose header was changed to claim width x height pixels.
std::string PngClaiming(int width, int height);

}  // namespace mossbright::test
