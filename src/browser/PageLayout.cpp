#include "browser/PageLayout.h"

#include <litehtml.h>

#include <algorithm>
#include <cstdint>
#include <functional>

#include "browser/DefaultStyle.h"
#include "browser/PageContainer.h"
#include "browser/PageFonts.h"
#include "browser/PageImages.h"
#include "browser/PageText.h"
#include "browser/TextBound.h"

namespace mossbright {
namespace {

/// The engine's styles and the default style sheet, parsed once.
litehtml::context& EngineContext() {
    static litehtml::context* context = [] {
        auto* made = new litehtml::context;
        made->load_master_stylesheet(DefaultStyleSheet());
        return made;
    }();
    return *context;
}

}  // namespace

PageLayout::PageLayout(std::string_view pageBytes)
    : images_(std::make_unique<PageImages>()),
      fonts_(std::make_unique<PageFonts>()),
      container_(std::make_unique<PageContainer>(*fonts_, *images_)) {
    const std::string text = BoundTextRuns(PageTextToUtf8(pageBytes));
    document_ =
        litehtml::document::createFromUTF8(text.c_str(), container_.get(), &EngineContext());
}

PageLayout::~PageLayout() {
    // The document's fonts are deleted through the container.
    document_.reset();
}

const std::vector<std::string>& PageLayout::ImageAddresses() const {
    return images_->addresses();
}

bool PageLayout::SetPicture(const std::string& address, GdkPixbufAnimation* animation) {
    if (!animation) return SetBroken(address, "not an image");
    return images_->SetPicture(address, animation);
}

bool PageLayout::SetBroken(const std::string& address, const std::string& reason) {
    return images_->SetBroken(address, reason);
}

int PageLayout::Layout(int width) {
    width_ = std::max(width, 1);
    if (!document_) return height_ = 0;
    container_->SetView(width_, height_);
    document_->media_changed();
    document_->render(width_);
    height_ = document_->height();
    return height_;
}

std::uint32_t PageLayout::Background() const {
    // The canvas takes the body's background, as in a browser.
    litehtml::web_color canvas(255, 255, 255);
    if (document_ && document_->root()) {
        litehtml::element::ptr body = document_->root()->select_one("body");
        if (body) {
            const char* colour = body->get_style_property("background-color", false, nullptr);
            if (colour) canvas = litehtml::web_color::from_string(colour, container_.get());
        }
    }
    return (std::uint32_t(canvas.red) << 16) | (std::uint32_t(canvas.green) << 8) | canvas.blue;
}

void PageLayout::Draw(cairo_t* cr, int top, int viewWidth, int viewHeight) {
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, viewWidth, viewHeight);
    cairo_clip(cr);
    // The background fills the pane also below a page shorter than it.
    const std::uint32_t canvas = Background();
    cairo_set_source_rgb(cr, (canvas >> 16) / 255.0, ((canvas >> 8) & 0xff) / 255.0,
                         (canvas & 0xff) / 255.0);
    cairo_paint(cr);
    if (document_) {
        const litehtml::position clip(0, top, viewWidth, viewHeight);
        cairo_translate(cr, 0, -top);
        document_->draw(reinterpret_cast<litehtml::uint_ptr>(cr), 0, 0, &clip);
    }
    cairo_restore(cr);
}

int PageLayout::AdvanceAnimations() {
    return images_->AdvanceAnimations();
}

namespace {

/// Walks the element tree in document order, cutting lines at breaks and
/// at the edges of blocks.
void CollectLines(const litehtml::element::ptr& element, std::vector<PageLayout::Line>& lines,
                  const std::function<std::string(const std::string&)>& failureOf) {
    auto current = [&]() -> PageLayout::Line& {
        if (lines.empty()) lines.emplace_back();
        return lines.back();
    };
    auto endLine = [&] {
        if (!lines.empty() && !lines.back().empty()) lines.emplace_back();
    };
    const std::string_view tag = element->get_tagName() ? element->get_tagName() : "";
    if (element->get_display() == litehtml::display_none) return;
    if (element->is_break()) {
        endLine();
        return;
    }
    const litehtml::position place = element->get_placement();
    if (tag == "img") {
        PageLayout::Piece piece;
        piece.image = true;
        piece.text = element->get_attr("src", "");
        piece.failure = failureOf(piece.text);
        piece.x = place.x;
        piece.y = place.y;
        piece.width = place.width;
        piece.height = place.height;
        current().push_back(piece);
        return;
    }
    if (element->get_children_count() == 0) {
        std::string text;
        element->get_text(text);
        if (text.empty()) return;
        PageLayout::Line& line = current();
        if (!line.empty() && !line.back().image) {
            line.back().text += text;
            const int right = std::max(line.back().x + line.back().width, place.right());
            line.back().width = right - line.back().x;
        } else {
            PageLayout::Piece piece;
            piece.text = text;
            piece.x = place.x;
            piece.y = place.y;
            piece.width = place.width;
            piece.height = place.height;
            line.push_back(piece);
        }
        return;
    }
    const bool block = element->get_display() != litehtml::display_inline &&
                       element->get_display() != litehtml::display_inline_block;
    if (block) endLine();
    for (size_t k = 0; k < element->get_children_count(); ++k) {
        CollectLines(element->get_child(static_cast<int>(k)), lines, failureOf);
    }
    if (block) endLine();
}

}  // namespace

std::vector<PageLayout::Line> PageLayout::Lines() const {
    std::vector<Line> lines;
    if (!document_ || !document_->root()) return lines;
    CollectLines(document_->root(), lines,
                 [this](const std::string& address) { return images_->FailureOf(address); });
    // Blanks around a line's text are the page's layout, not its words.
    for (Line& line : lines) {
        for (Piece& piece : line) {
            if (piece.image) continue;
            const auto first = piece.text.find_first_not_of(" \t\r\n");
            const auto last = piece.text.find_last_not_of(" \t\r\n");
            piece.text =
                first == std::string::npos ? "" : piece.text.substr(first, last - first + 1);
        }
        line.erase(std::remove_if(line.begin(), line.end(),
                                  [](const Piece& p) { return !p.image && p.text.empty(); }),
                   line.end());
    }
    lines.erase(std::remove_if(lines.begin(), lines.end(), [](const Line& l) { return l.empty(); }),
                lines.end());
    return lines;
}

std::string PageLayout::BrokenReasonAt(int x, int y) const {
    for (const Line& line : Lines()) {
        for (const Piece& piece : line) {
            if (piece.image && !piece.failure.empty() && x >= piece.x &&
                x < piece.x + piece.width && y >= piece.y && y < piece.y + piece.height) {
                return piece.failure;
            }
        }
    }
    return {};
}

}  // namespace mossbright
