// The page as one text with a caret, from lines as PageLayout gives them:
// each line's words and pictures in the page's order, offsets in
// characters, the caret moving as in a read-only text view.
#include "browser/PageCaret.h"

#include <gtest/gtest.h>

namespace mossbright {
namespace {

// A picture takes x 0 to 16 and carries its address as text. An empty failure means that it is not
// broken.
PageLayout::Piece Picture(const std::string& address, int y, const std::string& failure = "") {
    PageLayout::Piece piece;
    piece.image = true;
    piece.text = address;
    piece.failure = failure;
    piece.x = 0, piece.y = y, piece.width = 16, piece.height = 16;
    return piece;
}

// Words start at x 20, to the right of any picture, so a character's x tells which piece it was
// placed in.
PageLayout::Piece Words(const std::string& text, int y) {
    PageLayout::Piece piece;
    piece.text = text;
    piece.x = 20, piece.y = y, piece.width = 40, piece.height = 20;
    return piece;
}

/// Three lines 20 pixels apart, the middle one's picture broken.
std::vector<PageLayout::Line> Roster() {
    return {{Picture("a:101", 0), Words("Taro", 0)},
            {Picture("a:102", 20, "HTTP 404 Not Found"), Words("山田", 20)},
            {Picture("a:103", 40), Words("Jiro", 40)}};
}

// Drops the two characters before the number: "a:101" becomes "ICQ 101".
std::string Named(const std::string& address) {
    return "ICQ " + address.substr(2);
}

TEST(PageCaretTest, TheTextIsEachLinesPicturesAndWordsInOrder) {
    PageCaret caret;
    caret.SetLines(Roster(), Named);
    EXPECT_EQ(caret.text(), "ICQ 101 Taro\nICQ 102 HTTP 404 Not Found 山田\nICQ 103 Jiro");
    // The middle line has 7 characters of name, 18 of failure, 2 of words and 2 spaces, so 29. Its
    // two ideographs take six bytes, and counting bytes would give 33.
    EXPECT_EQ(caret.CharacterCount(), 12 + 1 + 29 + 1 + 12) << "characters, not bytes";
    ASSERT_EQ(caret.lines().size(), 3u);
    // The first line's 12 characters and its break take offsets 0 to 12, so the second starts at
    // 13.
    EXPECT_EQ(caret.lines()[1].start, 13);
    EXPECT_EQ(caret.lines()[1].length, 29);
    // Each character lies in its piece: the picture's name over the picture.
    EXPECT_EQ(caret.lines()[1].characters[0].y, 20);
    EXPECT_EQ(caret.lines()[1].characters[0].x, 0);
    // Character 28 is the line's last and belongs to the words.
    EXPECT_GE(caret.lines()[1].characters[28].x, 20);
    EXPECT_EQ(caret.lines()[1].box.height, 20);
    // The line break belongs to the line it ends.
    EXPECT_EQ(caret.LineAt(12), 0);
    EXPECT_EQ(caret.LineAt(13), 1);
    EXPECT_EQ(caret.LineAt(caret.CharacterCount()), 2);
}

TEST(PageCaretTest, TheCaretMovesByLinesAndPagesAndKeepsItsLineAcrossALayout) {
    PageCaret caret;
    caret.SetLines(Roster(), Named);
    EXPECT_EQ(caret.Offset(), 0);
    struct Step {
        const char* what;
        bool (*move)(PageCaret&);
        bool moved;
        int line;
    };
    const Step steps[] = {
        {"up at the top", [](PageCaret& c) { return c.MoveLines(-1); }, false, 0},
        {"down", [](PageCaret& c) { return c.MoveLines(1); }, true, 1},
        {"end of line", [](PageCaret& c) { return c.MoveToLineEnd(); }, true, 1},
        {"down from its end", [](PageCaret& c) { return c.MoveLines(1); }, true, 2},
        {"down at the bottom", [](PageCaret& c) { return c.MoveLines(1); }, false, 2},
        {"a page up past the top", [](PageCaret& c) { return c.MoveToLineAt(-100); }, true, 0},
        {"a page down by 25 px", [](PageCaret& c) { return c.MoveToLineAt(25); }, true, 1},
        {"to a point of its own line", [](PageCaret& c) { return c.MoveToLineAt(39); }, false, 1},
        {"to the next line's top", [](PageCaret& c) { return c.MoveToLineAt(40); }, true, 2},
        {"to the start", [](PageCaret& c) { return c.MoveTo(0); }, true, 0},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(step.move(caret), step.moved) << step.what;
        EXPECT_EQ(caret.LineIndex(), step.line) << step.what;
        // Either end of the line is accepted, since the steps fix which line is reached and not
        // the column.
        EXPECT_EQ(
            caret.Offset() == caret.lines()[step.line].start ||
                caret.Offset() == caret.lines()[step.line].start + caret.lines()[step.line].length,
            true)
            << step.what;
    }
    // The last step left the caret at the start, so two lines down is the bottom line.
    caret.MoveLines(2);
    caret.SetLines(Roster(), Named);
    EXPECT_EQ(caret.LineIndex(), 2) << "a new layout keeps the caret's line";
    caret.SetLines({Roster()[0]}, Named);
    EXPECT_EQ(caret.LineIndex(), 0) << "a shorter page puts it on its last line";
    caret.SetLines({}, Named);
    // With no lines there is no valid index, so it is -1 and a move reports that nothing happened.
    EXPECT_EQ(caret.LineIndex(), -1);
    EXPECT_FALSE(caret.MoveLines(1));
}

}  // namespace
}  // namespace mossbright
