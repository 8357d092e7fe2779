#include "browser/ImageDecoder.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <string_view>

namespace mossbright {
namespace {

// What gdk-pixbuf allocates for a frame's own colour table, whatever its
// size.
constexpr std::size_t LocalColourTableBytes = 256 * 3;

// A progressive JPEG from any encoder has about ten scans; gdk-pixbuf
// decodes the whole picture again for each, so thousands of tiny ones in a
// body would hold the window for seconds.
constexpr int MaxJpegScans = 64;

struct Signature {
    std::string_view bytes;
    const char* loaderType;
};

// The formats decoded, by the bytes every file of them starts with.
constexpr Signature Signatures[] = {
    {std::string_view("GIF87a", 6), "gif"},
    {std::string_view("GIF89a", 6), "gif"},
    {std::string_view("\x89PNG\r\n\x1a\n", 8), "png"},
    {std::string_view("\xFF\xD8\xFF", 3), "jpeg"},
};
constexpr std::size_t LongestSignature = 8;

}  // namespace

ImageDecoder::ImageDecoder(const DecodeLimits& limits) : limits_(limits) {}

ImageDecoder::~ImageDecoder() {
    CloseLoader();
}

bool ImageDecoder::Append(const void* bytes, std::size_t size) {
    if (failure_ != FetchFailure::Ok || finished_) return false;
    received_ += size;
    if (received_ > limits_.maxBodyBytes) return Refuse(FetchFailure::TooLarge);
    auto next = static_cast<const unsigned char*>(bytes);
    if (!loader_) {
        const std::size_t taken = std::min(size, LongestSignature - head_.size());
        head_.append(reinterpret_cast<const char*>(next), taken);
        next += taken;
        size -= taken;
        if (!Start()) return failure_ == FetchFailure::Ok;
        if (!Write(reinterpret_cast<const unsigned char*>(head_.data()), head_.size())) {
            return false;
        }
    }
    return size == 0 || Write(next, size);
}

// Makes the loader once the first bytes tell the format; returns false while
// they do not yet, or when they tell none of the three (then refused).
bool ImageDecoder::Start() {
    bool possible = false;
    for (const Signature& signature : Signatures) {
        const std::size_t compared = std::min(head_.size(), signature.bytes.size());
        if (head_.compare(0, compared, signature.bytes, 0, compared) != 0) continue;
        if (compared < signature.bytes.size()) {
            possible = true;
            continue;
        }
        GError* error = nullptr;
        loader_.reset(gdk_pixbuf_loader_new_with_type(signature.loaderType, &error));
        const ErrorRef held(error);
        if (!loader_) return Refuse(FetchFailure::NotAnImage);
        const std::string_view type = signature.loaderType;
        format_ = type == "gif" ? Format::Gif : type == "png" ? Format::Png : Format::Jpeg;
        g_signal_connect(loader_.get(), "size-prepared", G_CALLBACK(OnSizePrepared), this);
        return true;
    }
    if (!possible) Refuse(FetchFailure::NotAnImage);
    return false;
}

bool ImageDecoder::Write(const unsigned char* bytes, std::size_t size) {
    switch (format_) {
        case Format::Gif:
            // The animation keeps its frames compressed: the body counts.
            frames_.Feed(bytes, size);
            if (frames_.refused()) return Refuse(FetchFailure::NotAnImage);
            if (frames_.frames() > limits_.maxFrames ||
                frames_.largestFramePixels() * 4 > limits_.maxKeptBytes) {
                return Refuse(FetchFailure::TooLarge);
            }
            if (GifFramesBytes() + frameBytes_ > limits_.maxKeptBytes) {
                return Refuse(FetchFailure::TooLarge);
            }
            break;
        case Format::Png:
            passed_.clear();
            chunks_.Feed(bytes, size, passed_);
            break;
        case Format::Jpeg:
            passed_.clear();
            segments_.Feed(bytes, size, passed_);
            if (segments_.refused()) return Refuse(FetchFailure::NotAnImage);
            // Refused before libjpeg sets out: it decodes a picture the
            // size check turned down all the same, line by line.
            if (segments_.width() > limits_.maxWidth || segments_.height() > limits_.maxHeight ||
                std::size_t(segments_.width()) * segments_.height() * 4 > limits_.maxKeptBytes ||
                segments_.scans() > MaxJpegScans) {
                return Refuse(FetchFailure::TooLarge);
            }
            break;
    }
    if (format_ != Format::Gif) {
        bytes = reinterpret_cast<const unsigned char*>(passed_.data());
        size = passed_.size();
        if (size == 0) return true;
    }
    GError* error = nullptr;
    const bool written = gdk_pixbuf_loader_write(loader_.get(), bytes, size, &error);
    const ErrorRef held(error);
    if (failure_ != FetchFailure::Ok) {
        CloseLoader();
        return false;
    }
    return written || Refuse(FetchFailure::NotAnImage);
}

// Emitted once the size is known and before any pixel is allocated; a size
// of 0 x 0 makes each of the three loaders stop without allocating.
void ImageDecoder::OnSizePrepared(GdkPixbufLoader* loader, int width, int height,
                                  ImageDecoder* self) {
    const DecodeLimits& limits = self->limits_;
    const std::size_t frameBytes = std::size_t(std::max(width, 0)) * std::max(height, 0) * 4;
    const bool gif = self->format_ == Format::Gif;
    if (width > limits.maxWidth || height > limits.maxHeight || frameBytes == 0 ||
        frameBytes + (gif ? self->GifFramesBytes() : 0) > limits.maxKeptBytes) {
        self->failure_ = frameBytes == 0 ? FetchFailure::NotAnImage : FetchFailure::TooLarge;
        gdk_pixbuf_loader_set_size(loader, 0, 0);
        return;
    }
    self->frameBytes_ = frameBytes;
}

std::shared_ptr<const Picture> ImageDecoder::Finish() {
    if (finished_) return nullptr;
    finished_ = true;
    if (failure_ != FetchFailure::Ok) return nullptr;
    // Fewer bytes than it takes to tell the format, or none at all.
    if (!loader_) {
        Refuse(FetchFailure::NotAnImage);
        return nullptr;
    }
    GError* error = nullptr;
    closed_ = true;
    const bool closed = gdk_pixbuf_loader_close(loader_.get(), &error);
    const ErrorRef held(error);
    if (!closed) {
        Refuse(FetchFailure::NotAnImage);
        return nullptr;
    }
    GdkPixbufAnimation* animation = gdk_pixbuf_loader_get_animation(loader_.get());
    if (!animation || failure_ != FetchFailure::Ok) {
        Refuse(FetchFailure::NotAnImage);
        return nullptr;
    }
    auto picture = std::make_shared<const Picture>(RefObject(animation));
    const std::size_t kept = (picture->animated() ? 2 * frameBytes_ : frameBytes_) +
                             (format_ == Format::Gif ? GifFramesBytes() : 0);
    if (kept > limits_.maxKeptBytes) {
        Refuse(FetchFailure::TooLarge);
        return nullptr;
    }
    return picture;
}

std::size_t ImageDecoder::GifFramesBytes() const {
    return received_ + std::size_t(frames_.localColourTables()) * LocalColourTableBytes;
}

bool ImageDecoder::Refuse(FetchFailure why) {
    if (failure_ == FetchFailure::Ok) failure_ = why;
    CloseLoader();
    return false;
}

// Gives the loader's memory back at once; gdk-pixbuf also insists on a close
// before the loader goes.
void ImageDecoder::CloseLoader() {
    if (!loader_ || closed_) return;
    closed_ = true;
    gdk_pixbuf_loader_close(loader_.get(), nullptr);
}

}  // namespace mossbright
