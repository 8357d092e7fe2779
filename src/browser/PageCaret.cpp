/*
 * Flattens the laid-out lines into one text counted in characters and keeps a single caret offset
 * in it. SetLines rebuilds the lines, the joined text and the count together, so that line starts
 * rise in order and LineAt can search them by halves. The movements pick a target line or offset
 * and end in MoveTo, which clamps it and reports a change.
 */
#include "browser/PageCaret.h"

#include <glib.h>

#include <algorithm>

namespace mossbright {
namespace {

int Characters(const std::string& text) {
    return static_cast<int>(g_utf8_strlen(text.c_str(), static_cast<gssize>(text.size())));
}

/// Adds `words` to `line`, a blank before them unless the line is empty,
/// each character of them placed somewhere within `box`.
void Append(PageCaret::Line& line, const std::string& words, const PageCaret::Box& box) {
    if (words.empty()) return;
    if (!line.text.empty()) {
        line.text += ' ';
        // The joining blank gets a box of no width, because `characters` must hold one box per
        // character of the text: its size becomes the line's length.
        line.characters.push_back({box.x, box.y, 0, box.height});
    }
    line.text += words;
    const int n = Characters(words);
    for (int k = 0; k < n; ++k) {
        // Both edges come from the whole width, so rounding leaves no gaps and the last box ends
        // at the piece's edge: 10 pixels over 3 characters give widths 3, 3 and 4.
        const int left = box.x + box.width * k / n;
        const int right = box.x + box.width * (k + 1) / n;
        line.characters.push_back({left, box.y, right - left, box.height});
    }
}

}  // namespace

void PageCaret::SetLines(const std::vector<PageLayout::Line>& lines, const PictureNamer& name) {
    // Read before the lines are cleared, as the old offset means nothing in the new text.
    const int caretLine = LineIndex();
    lines_.clear();
    text_.clear();
    count_ = 0;
    for (const PageLayout::Line& pieces : lines) {
        Line line;
        int left = 0, top = 0, right = 0, bottom = 0;
        bool first = true;
        for (const PageLayout::Piece& piece : pieces) {
            const Box box{piece.x, piece.y, piece.width, piece.height};
            if (piece.image) {
                Append(line, name ? name(piece.text) : piece.text, box);
                Append(line, piece.failure, box);
            } else {
                Append(line, piece.text, box);
            }
            if (first || piece.x < left) left = piece.x;
            if (first || piece.y < top) top = piece.y;
            if (first || piece.x + piece.width > right) right = piece.x + piece.width;
            if (first || piece.y + piece.height > bottom) bottom = piece.y + piece.height;
            first = false;
        }
        line.box = {left, top, right - left, bottom - top};
        // The line break counts as one character: "ab" and "cd" start at 0 and 3, and the count
        // ends at 5.
        if (!lines_.empty()) {
            text_ += '\n';
            ++count_;
        }
        line.start = count_;
        line.length = static_cast<int>(line.characters.size());
        text_ += line.text;
        count_ += line.length;
        lines_.push_back(std::move(line));
    }
    offset_ = lines_.empty()
                  ? 0
                  : lines_[std::clamp(caretLine, 0, static_cast<int>(lines_.size()) - 1)].start;
}

int PageCaret::LineIndex() const {
    return LineAt(offset_);
}

int PageCaret::LineAt(int offset) const {
    if (lines_.empty()) return -1;
    const auto after = std::upper_bound(lines_.begin(), lines_.end(), offset,
                                        [](int at, const Line& line) { return at < line.start; });
    return std::max(0, static_cast<int>(after - lines_.begin()) - 1);
}

bool PageCaret::MoveTo(int offset) {
    offset = std::clamp(offset, 0, count_);
    if (offset == offset_) return false;
    offset_ = offset;
    return true;
}

bool PageCaret::MoveLines(int delta) {
    if (lines_.empty()) return false;
    const int last = static_cast<int>(lines_.size()) - 1;
    return MoveTo(lines_[std::clamp(LineIndex() + delta, 0, last)].start);
}

bool PageCaret::MoveToLineAt(double y) {
    if (lines_.empty()) return false;
    int target = 0;
    for (int k = 0; k < static_cast<int>(lines_.size()); ++k) {
        if (lines_[k].box.y <= y) target = k;
    }
    const int now = LineIndex();
    const Box& box = lines_[now].box;
    if (target == now && y >= box.y + box.height) ++target;
    if (target == now && y < box.y) --target;
    return MoveLines(target - now);
}

bool PageCaret::MoveToLineStart() {
    if (lines_.empty()) return false;
    return MoveTo(lines_[LineIndex()].start);
}

bool PageCaret::MoveToLineEnd() {
    if (lines_.empty()) return false;
    const Line& line = lines_[LineIndex()];
    return MoveTo(line.start + line.length);
}

}  // namespace mossbright
