// Arbitrary bytes as an image body off the network, fed to the decoder in
// pieces of the size the first byte picks, as reads arrive: the decoder must
// not crash, must either give a picture within its caps or say why not, and
// must refuse everything once the body has ended.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "browser/ImageDecoder.h"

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
    const bool wrong =
        picture ? picture->width() > limits.maxWidth || picture->height() > limits.maxHeight
                : decoder.outcome().ok();
    if (wrong) {
        std::fprintf(stderr, "picture %s, failure \"%s\"\n",
                     picture ? "beyond the caps" : "missing", decoder.outcome().Text().c_str());
        std::abort();
    }
    if (decoder.Append(data, size)) std::abort();
    return 0;
}
