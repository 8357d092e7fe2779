#include "browser/ImageDecoder.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <string_view>

namespace mossbright {
namespace {

constexpr char NotAnImage[] = "not an image";
constexpr char TooLarge[] = "too large";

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
    if (loader_) g_object_unref(loader_);
}

bool ImageDecoder::Append(const void* bytes, std::size_t size) {
    if (!failure_.empty() || finished_) return false;
    received_ += size;
    if (received_ > limits_.maxBodyBytes) return Refuse(TooLarge);
    auto next = static_cast<const unsigned char*>(bytes);
    if (!loader_) {
        const std::size_t taken = std::min(size, LongestSignature - head_.size());
        head_.append(reinterpret_cast<const char*>(next), taken);
        next += taken;
        size -= taken;
        if (!Start()) return failure_.empty();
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
        loader_ = gdk_pixbuf_loader_new_with_type(signature.loaderType, &error);
        if (!loader_) {
            g_error_free(error);
            return Refuse(NotAnImage);
        }
        gif_ = std::string_view(signature.loaderType) == "gif";
        g_signal_connect(loader_, "size-prepared", G_CALLBACK(OnSizePrepared), this);
        return true;
    }
    if (!possible) Refuse(NotAnImage);
    return false;
}

bool ImageDecoder::Write(const unsigned char* bytes, std::size_t size) {
    if (gif_) {
        // The animation keeps its frames compressed: the body counts.
        frames_.Feed(bytes, size);
        if (frames_.frames() > limits_.maxFrames) return Refuse(TooLarge);
        if (received_ + frameBytes_ > limits_.maxKeptBytes) return Refuse(TooLarge);
    }
    GError* error = nullptr;
    const bool written = gdk_pixbuf_loader_write(loader_, bytes, size, &error);
    if (error) g_error_free(error);
    if (!failure_.empty()) {
        CloseLoader();
        return false;
    }
    return written || Refuse(NotAnImage);
}

// Emitted once the size is known and before any pixel is allocated; a size
// of 0 x 0 makes each of the three loaders stop without allocating.
void ImageDecoder::OnSizePrepared(GdkPixbufLoader* loader, int width, int height,
                                  ImageDecoder* self) {
    const DecodeLimits& limits = self->limits_;
    const std::size_t frameBytes = std::size_t(std::max(width, 0)) * std::max(height, 0) * 4;
    if (width > limits.maxWidth || height > limits.maxHeight || frameBytes == 0 ||
        frameBytes + (self->gif_ ? self->received_ : 0) > limits.maxKeptBytes) {
        self->failure_ = frameBytes == 0 ? NotAnImage : TooLarge;
        gdk_pixbuf_loader_set_size(loader, 0, 0);
        return;
    }
    self->frameBytes_ = frameBytes;
}

std::shared_ptr<const Picture> ImageDecoder::Finish() {
    if (finished_) return nullptr;
    finished_ = true;
    if (!failure_.empty()) return nullptr;
    // Fewer bytes than it takes to tell the format, or none at all.
    if (!loader_) {
        Refuse(NotAnImage);
        return nullptr;
    }
    GError* error = nullptr;
    closed_ = true;
    if (!gdk_pixbuf_loader_close(loader_, &error)) {
        if (error) g_error_free(error);
        if (failure_.empty()) failure_ = NotAnImage;
        return nullptr;
    }
    GdkPixbufAnimation* animation = gdk_pixbuf_loader_get_animation(loader_);
    if (!animation || !failure_.empty()) {
        if (failure_.empty()) failure_ = NotAnImage;
        return nullptr;
    }
    auto picture =
        std::make_shared<const Picture>(static_cast<GdkPixbufAnimation*>(g_object_ref(animation)));
    const std::size_t kept =
        (picture->animated() ? 2 * frameBytes_ : frameBytes_) + (gif_ ? received_ : 0);
    if (kept > limits_.maxKeptBytes) {
        failure_ = TooLarge;
        return nullptr;
    }
    return picture;
}

bool ImageDecoder::Refuse(const char* why) {
    if (failure_.empty()) failure_ = why;
    CloseLoader();
    return false;
}

// Gives the loader's memory back at once; gdk-pixbuf also insists on a close
// before the loader goes.
void ImageDecoder::CloseLoader() {
    if (!loader_ || closed_) return;
    closed_ = true;
    gdk_pixbuf_loader_close(loader_, nullptr);
}

}  // namespace mossbright
