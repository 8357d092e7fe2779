#pragma once

#include <litehtml.h>
#include <pango/pangocairo.h>

#include <functional>

#include "browser/GRef.h"

namespace mossbright {

/// The page's text through pango, as the layout engine asks for it: fonts
/// from CSS family lists (in the form fontconfig takes, so that a glyph
/// missing from the first family comes from the next), with the line metrics
/// of the first family as browsers take them; the width of a run of text;
/// a run drawn with its decorations; and the line-break opportunities of the
/// Unicode rules. Sizes are CSS pixels at the browsers' reference resolution.
class PageFonts {
  public:
    /// CSS pixels at the browsers' reference resolution.
    static constexpr double Dpi = 96.0;

    PageFonts();

    /// A font for the engine, to be given back to Delete; fills `metrics`
    /// when it is not null.
    litehtml::uint_ptr Create(const char* faceName, int size, int weight,
                              litehtml::font_style italic, unsigned int decoration,
                              litehtml::font_metrics* metrics);
    void Delete(litehtml::uint_ptr font);

    /// The width of `text` in `font`, in pixels.
    int TextWidth(const char* text, litehtml::uint_ptr font);
    /// Draws `text` in `font` with the source colour `cr` has, its top left
    /// at `pos`, with the font's underline, line-through and overline.
    void Draw(cairo_t* cr, const char* text, litehtml::uint_ptr font,
              const litehtml::position& pos);

    /// Cuts `text` (valid UTF-8) into words where a line may break and the
    /// blanks between them, as the engine's split_text does.
    static void SplitText(const char* text, const std::function<void(const char*)>& onWord,
                          const std::function<void(const char*)>& onSpace);

  private:
    /// The layout holding `text` in `font`, for measuring or drawing it.
    PangoLayout* LayoutFor(const char* text, litehtml::uint_ptr font);

    GObjectRef<PangoContext> context_;
    GObjectRef<PangoLayout> layout_;
};

}  // namespace mossbright
