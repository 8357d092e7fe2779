#pragma once

#include <litehtml.h>

#include <memory>
#include <string>
#include <vector>

#include "browser/PageFonts.h"
#include "browser/PageImages.h"

namespace mossbright {

/// What the layout engine asks of its host, joined from the page's text
/// (PageFonts) and its pictures (PageImages), with the drawing of boxes,
/// borders and list markers through cairo, the clips, and the media the page
/// is laid out for. It reads nothing from elsewhere: no style sheet, no
/// link.
class PageContainer final : public litehtml::document_container {
  public:
    PageContainer(PageFonts& fonts, PageImages& images) : fonts_(fonts), images_(images) {}

    /// The view the page is laid out for, in pixels.
    void SetView(int width, int height) {
        viewWidth_ = width;
        viewHeight_ = height;
    }

    litehtml::uint_ptr create_font(const char* faceName, int size, int weight,
                                   litehtml::font_style italic, unsigned int decoration,
                                   litehtml::font_metrics* fm) override;
    void delete_font(litehtml::uint_ptr handle) override;
    int text_width(const char* text, litehtml::uint_ptr handle) override;
    void draw_text(litehtml::uint_ptr hdc, const char* text, litehtml::uint_ptr handle,
                   litehtml::web_color colour, const litehtml::position& pos) override;
    int pt_to_px(int pt) const override;
    int get_default_font_size() const override { return 16; }
    const char* get_default_font_name() const override { return "sans-serif"; }
    void split_text(const char* text, const std::function<void(const char*)>& onWord,
                    const std::function<void(const char*)>& onSpace) override;
    void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override;

    void load_image(const char* src, const char*, bool) override;
    void get_image_size(const char* src, const char*, litehtml::size& size) override;

    void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override;
    void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override;
    void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders,
                      const litehtml::position& pos, bool) override;
    void set_clip(const litehtml::position& pos, const litehtml::border_radiuses&, bool,
                  bool) override;
    void del_clip() override;

    void set_caption(const char*) override {}
    void set_base_url(const char*) override {}
    void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
    void on_anchor_click(const char*, const litehtml::element::ptr&) override {}
    void set_cursor(const char*) override {}
    // Style sheets from elsewhere are never fetched: the pages have none,
    // and the panes read nothing but the pages and their pictures.
    void import_css(litehtml::tstring&, const litehtml::tstring&, litehtml::tstring&) override {}

    void get_client_rect(litehtml::position& client) const override;
    std::shared_ptr<litehtml::element> create_element(
        const char* tag, const litehtml::string_map&,
        const std::shared_ptr<litehtml::document>& doc) override;
    void get_media_features(litehtml::media_features& media) const override;
    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override;

  private:
    void ApplyClip(cairo_t* cr) const;

    PageFonts& fonts_;
    PageImages& images_;
    std::vector<litehtml::position> clips_;
    int viewWidth_ = 0;
    int viewHeight_ = 0;
};

}  // namespace mossbright
