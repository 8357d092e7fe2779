// Arbitrary bytes as an image body off the network, fed to the decoder in
// pieces of the size the first byte picks, as reads arrive: the decoder must
// not crash, must either give a picture within its caps or say why not, and
// must refuse everything once the body has ended. Within its caps means its
// sides, its frames as gdk-pixbuf's loader made them (counted by a separate
// model of the loader's reading), and nothing of the body kept beside the
// pixels (gdk-pixbuf's options: text chunks, ICC profiles). scripts/fuzz.sh
// also runs it under a memory limit, which a decompressed text chunk
// passes.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "GifLoaderModel.h"
#include "browser/ImageDecoder.h"

namespace {

// The loader's own notes on a picture (its size in dots per inch, an
// orientation) are a few dozen bytes; a body's text or profile is more.
constexpr std::size_t MostOptionBytes = 256;

std::size_t OptionBytes(GdkPixbufAnimation* animation) {
    GHashTable* options = gdk_pixbuf_get_options(gdk_pixbuf_animation_get_static_image(animation));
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

[[noreturn]] void Fail(const char* what, const mossbright::ImageDecoder& decoder) {
    std::fprintf(stderr, "%s, outcome \"%s\"\n", what, decoder.outcome().Text().c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = std::size_t(data[0]) + 1;
    ++data;
    --size;
    mossbright::DecodeLimits limits;
    mossbright::ImageDecoder decoder(limits);
    for (std::size_t at = 0; at < size; at += piece) {
        if (!decoder.Append(data + at, std::min(piece, size - at))) break;
    }
    const auto picture = decoder.Finish();
    if (!picture) {
        if (decoder.outcome().ok()) Fail("picture missing", decoder);
    } else {
        const std::string_view body(reinterpret_cast<const char*>(data), size);
        if (picture->width() > limits.maxWidth || picture->height() > limits.maxHeight) {
            Fail("picture beyond the side caps", decoder);
        }
        if (body.substr(0, 3) == "GIF" && mossbright::fuzz::LoaderFrames(body) > limits.maxFrames) {
            Fail("animation beyond the frame cap", decoder);
        }
        if (OptionBytes(picture->animation()) > MostOptionBytes) {
            Fail("the body kept beside the pixels", decoder);
        }
    }
    if (decoder.Append(data, size)) std::abort();
    return 0;
}
