#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "browser/FetchFailure.h"
#include "browser/GRef.h"
#include "browser/GifFrameCounter.h"
#include "browser/JpegSegmentFilter.h"
#include "browser/Picture.h"
#include "browser/PngChunkFilter.h"

typedef struct _GdkPixbufLoader GdkPixbufLoader;

namespace mossbright {

/// How much one image may cost. Every image of the three pages is held at
/// once (3 x 51 = 153 of them), so the caps are chosen for that count:
///
/// - What a decoded picture keeps is its frame buffer, width x height x 4
///   bytes (gdk-pixbuf composites an animation into it frame by frame), a
///   second one for an animation (to put back what a frame covered), and
///   for a GIF its compressed frames, which are about its body, and 768
///   bytes for each colour table of a frame's own. That sum, counted before
///   gdk-pixbuf allocates anything, is capped at maxKeptBytes: 64 KiB, so
///   153 pictures at the cap keep 153 x 64 KiB = 9.6 MiB, half of the 20 MB
///   the program may grow by under a hostile service, with the rest for
///   everything else. 64 KiB is a 128 x 128 still picture or an animation of
///   88 x 88 with up to 3 KiB of frames, against 14 x 14 or so for an
///   indicator. Nothing else of the body reaches the loader to be kept: a
///   PNG's text, ICC and other ancillary chunks and a JPEG's application
///   segments are dropped before it (PngChunkFilter, JpegSegmentFilter).
/// - A body passes through the decoder in reads and is never held whole, so
///   its own cap, maxBodyBytes, only bounds the time spent on it (a PNG or a
///   JPEG may carry much more than its pixels); 1 MiB.
/// - maxWidth and maxHeight refuse a picture no status page can show (a line
///   is about 22 pixels high), before anything is allocated for it.
/// - A GIF frame is decoded into a buffer of its own size before it is drawn
///   on the screen, so no frame may claim more pixels than a frame buffer
///   may hold either.
/// - maxFrames bounds the frames an animation keeps and walks each turn: a
///   few dozen, where an indicator blinks in two or three.
struct DecodeLimits {
    std::size_t maxBodyBytes = 1 << 20;
    int maxWidth = 256;
    int maxHeight = 256;
    int maxFrames = 32;
    std::size_t maxKeptBytes = 64 << 10;
};

/// Decodes one image whose body arrives in pieces, as it comes off the
/// network. Only GIF, PNG and JPEG are decoded, recognised by their first
/// bytes whatever the server calls them: gdk-pixbuf can load a dozen more
/// formats through modules (SVG through librsvg among them), each more code
/// that would read untrusted bytes in the program's own process, and no
/// status page uses them. The loader is made for the recognised type only,
/// so no other module ever sees the bytes.
class ImageDecoder {
  public:
    explicit ImageDecoder(const DecodeLimits& limits = {});
    ~ImageDecoder();
    ImageDecoder(const ImageDecoder&) = delete;
    ImageDecoder& operator=(const ImageDecoder&) = delete;

    /// Feeds the next bytes. Returns false once the image is refused
    /// (outcome() says why: NotAnImage, TooLarge); later calls change
    /// nothing and return false too.
    bool Append(const void* bytes, std::size_t size);
    /// Ends the body. Returns the picture, or nullptr with outcome() set.
    std::shared_ptr<const Picture> Finish();
    /// Why the image was refused; success while it was not.
    FetchOutcome outcome() const {
        return failure_ == FetchFailure::Ok ? FetchOutcome::Success()
                                            : FetchOutcome::Failure(failure_);
    }

  private:
    enum class Format { Gif, Png, Jpeg };

    bool Start();
    bool Write(const unsigned char* bytes, std::size_t size);
    /// What a GIF's frames keep besides the frame buffers: their compressed
    /// data (about the body) and their own colour tables.
    std::size_t GifFramesBytes() const;
    bool Refuse(FetchFailure why);
    void CloseLoader();
    static void OnSizePrepared(GdkPixbufLoader* loader, int width, int height, ImageDecoder* self);

    DecodeLimits limits_;
    std::string head_;
    GObjectRef<GdkPixbufLoader> loader_;
    Format format_ = Format::Gif;
    bool closed_ = false;
    bool finished_ = false;
    GifFrameCounter frames_;
    PngChunkFilter chunks_;
    JpegSegmentFilter segments_;
    std::string passed_;  ///< what the filter lets through of one piece
    std::size_t received_ = 0;
    std::size_t frameBytes_ = 0;
    FetchFailure failure_ = FetchFailure::Ok;
};

}  // namespace mossbright
