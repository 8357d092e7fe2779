#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

typedef struct _GdkPixbufAnimation GdkPixbufAnimation;

namespace litehtml {
class document;
}

namespace mossbright {

class PageContainer;
class PageFonts;
class PageImages;

/// One status page laid out and drawn: the page's bytes are decoded
/// (PageTextToUtf8), parsed and styled with the browser defaults
/// (DefaultStyleSheet) and the presentational attributes of <body> (bgcolor,
/// text, topmargin, leftmargin), laid out at a width and drawn with cairo and
/// pango. It fetches nothing: it names the images it needs (ImageAddresses)
/// and is given each one as it arrives (SetPicture) or fails (SetBroken).
/// Layout is the caller's to schedule, so that many arriving images cost one
/// layout.
class PageLayout {
  public:
    /// What a screen reader is told about the page, line by line: the
    /// pictures and the text between two line breaks.
    struct Piece {
        bool image = false;
        std::string text;                         ///< the text, or the picture's address
        std::string failure;                      ///< why the picture is broken; empty otherwise
        int x = 0, y = 0, width = 0, height = 0;  ///< in page coordinates
    };
    using Line = std::vector<Piece>;

    explicit PageLayout(std::string_view pageBytes);
    ~PageLayout();
    PageLayout(const PageLayout&) = delete;
    PageLayout& operator=(const PageLayout&) = delete;

    /// The distinct image addresses of the page, in the order they appear.
    const std::vector<std::string>& ImageAddresses() const;

    /// Shows `animation` (a reference is taken) for every image of that
    /// address. Returns whether the layout must be made again (the size
    /// changed).
    bool SetPicture(const std::string& address, GdkPixbufAnimation* animation);
    /// Shows the broken-image box for that address, with `reason` for its
    /// tooltip and screen readers. Returns whether the layout must be made
    /// again.
    bool SetBroken(const std::string& address, const std::string& reason);

    /// Lays the page out for `width` pixels; returns the page's height.
    int Layout(int width);
    /// The width of the last layout and the page's height then.
    int width() const { return width_; }
    int height() const { return height_; }

    /// Draws the part of the page from `top` down, `viewWidth` × `viewHeight`
    /// pixels, at the origin of `cr`; the page's background fills what the
    /// page does not cover.
    void Draw(cairo_t* cr, int top, int viewWidth, int viewHeight);

    /// The page's background as 0xRRGGBB: the body's, as browsers paint
    /// the canvas, white when it has none.
    std::uint32_t Background() const;

    /// Moves every animated picture to its frame for now. Returns the
    /// milliseconds until the next frame is due, or -1 when nothing moves.
    int AdvanceAnimations();

    /// Why the picture at page point (x, y) is broken; empty when there is
    /// none or it is not broken.
    std::string BrokenReasonAt(int x, int y) const;

    /// The page as a screen reader reads it, after the last layout.
    std::vector<Line> Lines() const;

  private:
    std::unique_ptr<PageImages> images_;
    std::unique_ptr<PageFonts> fonts_;
    std::unique_ptr<PageContainer> container_;
    std::shared_ptr<litehtml::document> document_;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace mossbright
