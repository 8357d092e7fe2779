#include "browser/PageLayout.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>

#include "browser/TextBound.h"
#include "pages/StatusPages.h"
#include "roster/Roster.h"
#include "support/Poll.h"

namespace mossbright {
namespace {

/// A page as the program writes it, for the given contacts of one network.
std::string Page(Network network, std::initializer_list<std::pair<const char*, const char*>> who) {
    ClearRoster();
    for (const auto& [id, name] : who) AddContact(network, id, name);
    std::string page = PageText(network);
    ClearRoster();
    return page;
}

/// A still picture of one colour, as a decoded indicator.
GdkPixbufAnimation* Solid(int width, int height, uint32_t rgba) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
    gdk_pixbuf_fill(pixbuf, rgba);
    GdkPixbufAnimation* still = GDK_PIXBUF_ANIMATION(gdk_pixbuf_simple_anim_new(width, height, 1));
    gdk_pixbuf_simple_anim_add_frame(GDK_PIXBUF_SIMPLE_ANIM(still), pixbuf);
    g_object_unref(pixbuf);
    return still;
}

/// The page drawn into an image of the pane's size.
class Drawing {
  public:
    Drawing(PageLayout& page, int width, int height, int top = 0)
        : surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)) {
        cairo_t* cr = cairo_create(surface_);
        page.Draw(cr, top, width, height);
        cairo_destroy(cr);
        cairo_surface_flush(surface_);
    }
    ~Drawing() { cairo_surface_destroy(surface_); }

    /// The pixel's colour as 0xRRGGBB.
    uint32_t At(int x, int y) const {
        const unsigned char* data = cairo_image_surface_get_data(surface_);
        const int stride = cairo_image_surface_get_stride(surface_);
        return *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4) & 0xFFFFFF;
    }
    /// Whether any pixel of the rectangle has the colour.
    bool Shows(uint32_t rgb, int x0, int y0, int x1, int y1) const {
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                if (At(x, y) == rgb) return true;
            }
        }
        return false;
    }

  private:
    cairo_surface_t* surface_;
};

TEST(PageLayoutTest, NamesEachDistinctImageOnceInPageOrder) {
    PageLayout page(Page(ICQ, {{"101", "a"}, {"202", "b"}, {"101", "again"}}));
    ASSERT_EQ(page.ImageAddresses().size(), 2u);
    EXPECT_EQ(page.ImageAddresses()[0].rfind("http://", 0), 0u);
    EXPECT_NE(page.ImageAddresses()[0].find("/scripts/online.dll?icq=101&img=5"),
              std::string::npos);
    EXPECT_NE(page.ImageAddresses()[1].find("icq=202&img=5"), std::string::npos);
}

// The body's presentational attributes are what gives each pane its colours
// and puts the first picture in the top left corner.
TEST(PageLayoutTest, BodyAttributesGiveColoursAndNoMargin) {
    struct Case {
        Network network;
        uint32_t background;
    };
    for (const Case& c : {Case{ICQ, 0xc6c3c6}, Case{Yahoo, 0xc6dfc6}, Case{Odigo, 0x3165a5}}) {
        SCOPED_TRACE(c.network);
        PageLayout page(Page(c.network, {{"1", "x"}}));
        ASSERT_EQ(page.ImageAddresses().size(), 1u);
        GdkPixbufAnimation* red = Solid(16, 16, 0xff0000ff);
        page.SetPicture(page.ImageAddresses()[0], red);
        g_object_unref(red);
        page.Layout(97);
        Drawing drawn(page, 97, 200);
        EXPECT_EQ(drawn.At(0, 199), c.background);  // the canvas below the page
        EXPECT_EQ(drawn.At(96, 199), c.background);
        EXPECT_EQ(drawn.At(0, 0), 0xff0000u) << "the picture starts at the corner";
        EXPECT_EQ(drawn.At(15, 15), 0xff0000u);
    }
}

// WebKit gives leftmargin to the right side too and topmargin to the bottom:
// its panes' lines ran to the right edge and a page scrolled to its end
// showed its last line at the bottom edge.
TEST(PageLayoutTest, BodyMarginsHoldOnTheOppositeSidesToo) {
    for (Network network : AllNetworks) {
        SCOPED_TRACE(network);
        // Ideographs may break between any two, so the name wraps as soon
        // as the line is one pixel short.
        PageLayout page(Page(network, {{"1", "山田太郎山田"}}));
        GdkPixbufAnimation* dot = Solid(14, 14, 0x00ff00ff);
        page.SetPicture(page.ImageAddresses().at(0), dot);
        g_object_unref(dot);
        const int wide = page.Layout(1000);
        const auto lines = page.Lines();
        ASSERT_EQ(lines.size(), 1u);
        int right = 0, bottom = 0;
        for (const PageLayout::Piece& piece : lines[0]) {
            right = std::max(right, piece.x + piece.width);
            bottom = std::max(bottom, piece.y + piece.height);
        }
        EXPECT_EQ(wide, bottom) << "no margin below the last line";
        EXPECT_EQ(page.Layout(right), wide) << "the line fills the pane to its right edge";
        EXPECT_GT(page.Layout(right - 1), wide) << "and wraps one pixel short";
    }
}

TEST(PageLayoutTest, TextTakesTheBodysColour) {
    PageLayout page(Page(ICQ, {{"1", "WWWWWWWW"}}));
    page.Layout(200);
    Drawing drawn(page, 200, 40);
    EXPECT_TRUE(drawn.Shows(0x000084, 0, 0, 200, 40));
}

TEST(PageLayoutTest, PicturesPushTextAndLinesDown) {
    PageLayout page(Page(Yahoo, {{"a", "one"}, {"b", "two"}}));
    const int empty = page.Layout(97);
    for (const std::string& address : page.ImageAddresses()) {
        GdkPixbufAnimation* picture = Solid(40, 30, 0x00ff00ff);
        EXPECT_TRUE(page.SetPicture(address, picture)) << "a new size needs a layout";
        g_object_unref(picture);
    }
    const int full = page.Layout(97);
    EXPECT_GE(full, 2 * 30);
    EXPECT_GT(full, empty);
    const auto lines = page.Lines();
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(lines[0].size(), 2u);
    EXPECT_TRUE(lines[0][0].image);
    EXPECT_EQ(lines[0][0].width, 40);
    EXPECT_EQ(lines[0][1].text, "one");
    EXPECT_GE(lines[0][1].x, 40) << "the name follows its picture";
    EXPECT_GE(lines[1][0].y, lines[0][0].y + 30);
}

TEST(PageLayoutTest, ABrokenPictureIsABoxWithItsReason) {
    PageLayout page(Page(Odigo, {{"7", "seven"}}));
    const std::string address = page.ImageAddresses().at(0);
    page.SetBroken(address, "HTTP 404 Not Found");
    page.Layout(177);
    const auto lines = page.Lines();
    ASSERT_EQ(lines.size(), 1u);
    const PageLayout::Piece& box = lines[0].at(0);
    EXPECT_TRUE(box.image);
    EXPECT_EQ(box.text, address);
    EXPECT_EQ(box.failure, "HTTP 404 Not Found");
    EXPECT_GT(box.width, 0);
    EXPECT_EQ(page.BrokenReasonAt(box.x + box.width / 2, box.y + box.height / 2),
              "HTTP 404 Not Found");
    EXPECT_EQ(page.BrokenReasonAt(box.x + box.width + 50, box.y), "");
    Drawing drawn(page, 177, 60);
    EXPECT_FALSE(drawn.Shows(0x3165a5, box.x, box.y, box.x + 1, box.y + box.height))
        << "the box has a frame";
}

TEST(PageLayoutTest, LongJapaneseNamesWrapWithinThePane) {
    // The roster holds UTF-8; the page has it in CP932.
    const char* name = "山田太郎山田太郎山田太郎";
    PageLayout page(Page(ICQ, {{"1", name}}));
    const int wide = page.Layout(1000);
    const int narrow = page.Layout(60);
    EXPECT_GT(narrow, wide) << "the name breaks between characters";
    const auto lines = page.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].back().text, "山田太郎山田太郎山田太郎");
}

// Kana, like ideographs, may break between any two characters, and a line
// may break where a Latin word meets Japanese, as in WebKit.
TEST(PageLayoutTest, JapaneseTextBreaksWhereBrowsersBreakIt) {
    constexpr int Width = 97;  // a pane of the main window
    for (const char* name : {"やまだはなこさんのながいなまえ", "ヤマダハナコサンノナガイナマエ",
                             "Mossbrightのともだち"}) {
        SCOPED_TRACE(name);
        PageLayout page(Page(Yahoo, {{"1", name}}));
        const int wide = page.Layout(1000);
        EXPECT_GT(page.Layout(Width), wide) << "the name wraps";
        const auto lines = page.Lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].back().text, name) << "a screen reader still reads it whole";
        // Nothing is drawn past the pane's right edge.
        Drawing drawn(page, Width + 40, page.height());
        EXPECT_FALSE(drawn.Shows(0x000000, Width, 0, Width + 40, page.height()));
    }
}

std::string Repeated(const std::string& unit, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += unit;
    return text;
}

// The first `count` characters of UTF-8 `text`.
std::string FirstCharacters(const std::string& text, std::size_t count) {
    const char* end = g_utf8_offset_to_pointer(text.c_str(), glong(count));
    return std::string(text.c_str(), end);
}

// What a name costs to lay out grows with its characters, and a name has no
// length limit: one no real name reaches is laid out, and read out, cut.
TEST(PageLayoutTest, ANameIsLaidOutWholeUpToABoundAndCutPastIt) {
    constexpr std::size_t Most = MaxRunCharacters;
    const std::string accent = "\xCC\x81";  // U+0301, combining
    const std::string rtlMark = "\xE2\x80\x8F";
    // Shown whole: at the bound, each character written as a reference
    // ("&lt;", "&#9731;") counting as one.
    const std::string whole[] = {Repeated("あ", Most), Repeated("<", Most), Repeated("☃", Most)};
    // Cut: 10 000 characters of each kind.
    const std::string cut[] = {Repeated("あ", 10000),        Repeated("a", 10000),
                               "a" + Repeated(accent, 9999), Repeated(rtlMark + "a", 5000),
                               Repeated("☃", 10000),         Repeated("&", 10000)};
    const auto read = [](const std::string& name) {
        PageLayout page(Page(Yahoo, {{"1", name.c_str()}}));
        page.Layout(97);
        const auto lines = page.Lines();
        return lines.size() == 1 ? lines[0].back().text
                                 : "(" + std::to_string(lines.size()) + " lines)";
    };
    for (const std::string& name : whole) EXPECT_EQ(read(name), name);
    for (const std::string& name : cut) {
        EXPECT_EQ(read(name), FirstCharacters(name, Most - 1) + "…") << FirstCharacters(name, 3);
    }
}

TEST(PageLayoutTest, ALongPageIsDrawnFromTheTopGiven) {
    ClearRoster();
    for (int k = 0; k < 51; ++k) AddContact(ICQ, std::to_string(k), "name");
    PageLayout page(PageText(ICQ));
    ClearRoster();
    const int height = page.Layout(97);
    EXPECT_GT(height, 51 * 15);
    Drawing top(page, 97, 100, 0);
    Drawing bottom(page, 97, 100, height - 100);
    EXPECT_TRUE(top.Shows(0x000084, 0, 0, 97, 100));
    EXPECT_TRUE(bottom.Shows(0x000084, 0, 0, 97, 100));
    Drawing past(page, 97, 100, height + 10);
    EXPECT_FALSE(past.Shows(0x000084, 0, 0, 97, 100));
}

}  // namespace
}  // namespace mossbright

namespace mossbright {
namespace {

// An animated indicator plays: the page says when its next frame is due and
// shows that frame once the time has come.
TEST(PageLayoutAnimationTest, AnAnimatedPictureMovesToItsNextFrame) {
    ClearRoster();
    AddContact(ICQ, "1", "x");
    PageLayout page(PageText(ICQ));
    ClearRoster();
    GdkPixbufSimpleAnim* blinking = gdk_pixbuf_simple_anim_new(16, 16, 20);  // 50 ms a frame
    gdk_pixbuf_simple_anim_set_loop(blinking, TRUE);
    for (uint32_t rgba : {0xff0000ffu, 0x0000ffffu}) {
        GdkPixbuf* frame = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 16, 16);
        gdk_pixbuf_fill(frame, rgba);
        gdk_pixbuf_simple_anim_add_frame(blinking, frame);
        g_object_unref(frame);
    }
    page.SetPicture(page.ImageAddresses().at(0), GDK_PIXBUF_ANIMATION(blinking));
    g_object_unref(blinking);
    page.Layout(97);
    const int delay = page.AdvanceAnimations();
    EXPECT_GT(delay, 0);
    EXPECT_LE(delay, 50);
    const uint32_t first = Drawing(page, 97, 20).At(8, 8);
    EXPECT_TRUE(first == 0xff0000u || first == 0x0000ffu) << std::hex << first;
    // Until the next frame shows: a turn that comes late may find the
    // first frame's time come round again, but never all of them.
    uint32_t second = first;
    test::PollUntil(
        [&] {
            page.AdvanceAnimations();
            second = Drawing(page, 97, 20).At(8, 8);
            return second != first;
        },
        std::chrono::seconds(10));
    EXPECT_NE(second, first) << "no other frame after the first's " << delay << " ms";
    EXPECT_TRUE(second == 0xff0000u || second == 0x0000ffu) << std::hex << second;
}

// Pages without moving pictures need no timer at all.
TEST(PageLayoutAnimationTest, StillPicturesNeedNoFrames) {
    ClearRoster();
    AddContact(ICQ, "1", "x");
    PageLayout page(PageText(ICQ));
    ClearRoster();
    GdkPixbufAnimation* still = Solid(16, 16, 0xff0000ff);
    page.SetPicture(page.ImageAddresses().at(0), still);
    g_object_unref(still);
    EXPECT_EQ(page.AdvanceAnimations(), -1);
}

}  // namespace
}  // namespace mossbright
