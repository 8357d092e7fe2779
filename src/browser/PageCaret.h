#pragma once

#include <functional>
#include <string>
#include <vector>

#include "browser/PageLayout.h"

namespace mossbright {

/// The page as one read-only text, a line of it for each line of the page,
/// with a caret in it, as screen readers read a text view: the caret's line
/// is the one read, and the keys move the caret line by line. A line's text
/// is its words, then each picture's name and, when it is broken, why
/// ("Taro ICQ 101", "Jiro ICQ 102 HTTP 404 Not Found"). Offsets count
/// characters, not bytes; the lines are joined by a line break.
class PageCaret {
  public:
    /// Names a picture from its address ("ICQ 101").
    using PictureNamer = std::function<std::string(const std::string& address)>;

    /// Where a line, or a piece of it, lies on the page, in the page's pixels.
    struct Box {
        int x = 0, y = 0, width = 0, height = 0;
    };
    /// One line of the text.
    struct Line {
        std::string text;  ///< UTF-8, without the line break
        int start = 0;     ///< offset of its first character in the whole text
        int length = 0;    ///< in characters, without the line break
        Box box;           ///< the line's pieces together
        /// Where each character lies: the box of the piece it reads, one
        /// piece's box shared out evenly among that piece's characters.
        std::vector<Box> characters;
    };

    /// Describes `lines` (the page's, in order). The caret stays on the line
    /// it was on, or the last one when the page now has fewer.
    void SetLines(const std::vector<PageLayout::Line>& lines, const PictureNamer& name);

    const std::vector<Line>& lines() const { return lines_; }
    /// The whole text, lines joined by '\n'.
    const std::string& text() const { return text_; }
    /// The number of characters of text().
    int CharacterCount() const { return count_; }

    /// The caret's offset in the whole text.
    int Offset() const { return offset_; }
    /// The line the caret is on; -1 when the page has none.
    int LineIndex() const;
    /// The line of the character at `offset` (the line break belongs to the
    /// line it ends); -1 when the page has none.
    int LineAt(int offset) const;

    /// Puts the caret at `offset`, clamped to the text. Returns whether it
    /// moved.
    bool MoveTo(int offset);
    /// Moves the caret `delta` lines down (up when negative), to the start
    /// of that line, stopping at the first and last. Returns whether it
    /// moved.
    bool MoveLines(int delta);
    /// Moves the caret to the start of the line at `y` in the page's pixels
    /// (the last line that begins at or above it), and at least one line
    /// towards `y` when `y` lies beyond the caret's line: a page down or up.
    /// Returns whether it moved.
    bool MoveToLineAt(double y);
    /// To the start or the end of the caret's line.
    bool MoveToLineStart();
    bool MoveToLineEnd();

  private:
    std::vector<Line> lines_;
    std::string text_;
    int count_ = 0;
    int offset_ = 0;
};

}  // namespace mossbright
