#include "browser/gtk/BrowserPane.h"

#include <gtk/gtk.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrollbar.h>
#include <gtkmm/stack.h>
#include <gtkmm/tooltip.h>

#include <algorithm>
#include <cmath>

#include "browser/PageLayout.h"
#include "browser/PageView.h"
#include "browser/gtk/PageAccessible.h"
#include "platform/gtk/FormLayout.h"
#include "platform/system/Owned.h"

namespace mossbright {
namespace {

/// How far the arrow keys and the wheel move the page, as in the browsers
/// the panes replace.
constexpr double LineStep = 40;

/// Draws the page its PageView holds, scrolls it, takes the keys and speaks
/// to screen readers; what is loaded, fetched and kept is the view's.
class BrowserPane : public Pane, private PageViewObserver {
  public:
    BrowserPane(const BrowserPaneFactory::PageReader& read,
                const BrowserPaneFactory::PictureNamer& name, ImageSession& session)
        : view_(read, session, *this),
          scroll_(Gtk::Adjustment::create(0, 0, 0)),
          area_(stack_, name),
          scrollbar_(scroll_, Gtk::ORIENTATION_VERTICAL) {
        SetUpMessage();
        area_.set_can_focus(true);
        area_.set_has_tooltip(true);
        area_.add_events(Gdk::KEY_PRESS_MASK | Gdk::SCROLL_MASK | Gdk::SMOOTH_SCROLL_MASK |
                         Gdk::BUTTON_PRESS_MASK);
        area_.signal_draw().connect(sigc::mem_fun(*this, &BrowserPane::OnDraw));
        area_.signal_size_allocate().connect([this](Gtk::Allocation&) { view_.UpdateSoon(); });
        area_.signal_key_press_event().connect(sigc::mem_fun(*this, &BrowserPane::OnKey));
        area_.signal_scroll_event().connect(sigc::mem_fun(*this, &BrowserPane::OnScroll));
        area_.signal_button_press_event().connect([this](GdkEventButton*) {
            area_.grab_focus();
            return false;
        });
        area_.signal_query_tooltip().connect(sigc::mem_fun(*this, &BrowserPane::OnTooltip));
        area_.OnCaretMoved(sigc::mem_fun(*this, &BrowserPane::FollowCaret));
        area_.signal_focus_in_event().connect([this](GdkEventFocus*) {
            area_.queue_draw();
            return false;
        });
        area_.signal_focus_out_event().connect([this](GdkEventFocus*) {
            area_.queue_draw();
            return false;
        });
        scroll_->signal_value_changed().connect([this] {
            view_.ScrollTo(scroll_->get_value());
            area_.queue_draw();
            ShowView();
        });
        // The bar stands at the right edge over the page, which is laid out
        // narrower by its width while it shows: lines wrap as in a browser
        // with classic scroll bars, and showing the bar resizes nothing.
        scrollbar_.set_halign(Gtk::ALIGN_END);
        scrollbar_.set_valign(Gtk::ALIGN_FILL);
        scrollbar_.set_size_request(ScrollBarRoom, -1);
        scrollbar_.set_no_show_all(true);
        scrollbar_.set_can_focus(false);
        overlay_.add(area_);
        overlay_.add_overlay(scrollbar_);
        stack_.add(message_);
        stack_.add(overlay_);
        area_.show();
        overlay_.show();
        message_.show();
        stack_.set_visible_child(overlay_);
    }

    ~BrowserPane() override {
        if (animationSource_) g_source_remove(animationSource_);
    }

    void Navigate(const std::string& path) override { view_.Navigate(path); }
    void Refresh() override { view_.Refresh(); }
    void ShowMessage(const std::string& text) override { view_.ShowMessage(text); }

    Gtk::Widget& widget() override { return stack_; }

  private:
    void PageReplaced() override {
        if (scroll_->get_value() != view_.top()) scroll_->set_value(view_.top());
        stack_.set_visible_child(overlay_);
    }

    void MessageShown(const std::string& text) override {
        area_.DescribePage(nullptr);
        message_.set_text(text);
        stack_.set_visible_child(message_);
    }

    void Update(bool reflow) override {
        layoutDirty_ = layoutDirty_ || reflow;
        Relayout();
    }

    void SetUpMessage() {
        // The line wraps within the pane, anywhere in a long path, and never
        // asks for more width than the pane has: the fixed window grows to
        // what its children would like (a wrapping label likes its whole
        // line), so the label likes a single character's width and takes
        // the pane's.
        message_.set_line_wrap(true);
        message_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
        message_.set_max_width_chars(1);
        // A path is shown as it is: no hyphen where it breaks.
        const Owned<PangoAttrList, pango_attr_list_unref> attributes(pango_attr_list_new());
        pango_attr_list_insert(attributes.get(), pango_attr_insert_hyphens_new(FALSE));
        gtk_label_set_attributes(message_.gobj(), attributes.get());
        message_.set_selectable(true);
        message_.set_xalign(0);
        message_.set_yalign(0);
    }

    /// Tells screen readers what of the page the pane shows.
    void ShowView() {
        const double top = scroll_->get_value() / zoom_;
        area_.ShowView(top, top + area_.get_allocated_height() / zoom_);
    }

    /// The page's own pixels across `pixels` of the screen.
    int CssPixels(int pixels) const { return std::max(1, static_cast<int>(pixels / zoom_)); }

    void Relayout() {
        area_.queue_draw();
        PageLayout* page = view_.page();
        if (!page) return;
        const int width = area_.get_allocated_width();
        const int height = area_.get_allocated_height();
        if (width <= 1 || height <= 1) return;
        // Pages grow with the desktop's text, pictures and all, as browsers
        // zoom them by the screen's font resolution.
        const double zoom = FontResolution(area_.get_screen()) / LayoutDpi;
        if (layoutDirty_ || width != laidOutWidth_ || zoom != zoom_) {
            zoom_ = zoom;
            int pageHeight = page->Layout(CssPixels(width));
            const bool bar = pageHeight * zoom_ > height && width > ScrollBarRoom;
            if (bar) pageHeight = page->Layout(CssPixels(width - ScrollBarRoom));
            scrollbar_.set_visible(bar);
            laidOutWidth_ = width;
            layoutDirty_ = false;
            area_.DescribePage(page);
        }
        const double pageHeight = std::ceil(page->height() * zoom_);
        scroll_->configure(std::min(scroll_->get_value(), std::max(0.0, pageHeight - height)), 0,
                           std::max(pageHeight, double(height)), LineStep * zoom_, height * 0.9,
                           height);
        ShowView();
        ScheduleAnimation();
    }

    void ScheduleAnimation() {
        if (animationSource_ || !view_.page()) return;
        const int delay = view_.page()->AdvanceAnimations();
        if (delay < 0) return;
        animationSource_ = g_timeout_add_full(
            G_PRIORITY_DEFAULT, std::max(delay, 20),
            [](gpointer data) -> gboolean {
                auto* self = static_cast<BrowserPane*>(data);
                self->animationSource_ = 0;
                self->area_.queue_draw();
                self->ScheduleAnimation();
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
    }

    bool OnDraw(const Cairo::RefPtr<Cairo::Context>& cr) {
        const int width = area_.get_allocated_width();
        const int height = area_.get_allocated_height();
        if (PageLayout* page = view_.page()) {
            cr->save();
            cr->scale(zoom_, zoom_);
            page->Draw(cr->cobj(), static_cast<int>(scroll_->get_value() / zoom_),
                       CssPixels(width) + 1, CssPixels(height) + 1);
            cr->restore();
        }
        if (area_.has_focus()) {
            DrawFocusRing(cr, width, height);
            if (view_.page())
                area_.DrawCaretLine(cr->cobj(), scroll_->get_value() / zoom_, zoom_, RingShade());
        }
        return true;
    }

    /// A dotted ring along the pane's edge, where it covers no picture, in
    /// black or white, whichever stands out on the page's background: the
    /// theme's ring lies three pixels inside, over the pictures, and all but
    /// vanished on the Odigo page's blue.
    void DrawFocusRing(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) {
        const int right = scrollbar_.get_visible() ? ScrollBarRoom : 0;
        const int w = width - right;
        const double shade = RingShade();
        cr->save();
        cr->set_source_rgb(shade, shade, shade);
        // Every other pixel, whole pixels: a dash pattern along a path
        // would fall between them and blur into half tones.
        for (int x = 0; x < w; x += 2) {
            cr->rectangle(x, 0, 1, 1);
            cr->rectangle(x, height - 1, 1, 1);
        }
        for (int y = 0; y < height; y += 2) {
            cr->rectangle(0, y, 1, 1);
            cr->rectangle(w - 1, y, 1, 1);
        }
        cr->fill();
        cr->restore();
    }

    /// Black or white, whichever stands out on the page's background: the
    /// focus ring's and the caret line's.
    double RingShade() const {
        const std::uint32_t ground = view_.page() ? view_.page()->Background() : 0xffffff;
        const double light =
            (0.299 * (ground >> 16) + 0.587 * ((ground >> 8) & 0xff) + 0.114 * (ground & 0xff)) /
            255.0;
        return light > 0.5 ? 0 : 1;
    }

    bool OnKey(GdkEventKey* event) {
        return area_.CaretKey(event, scroll_->get_page_increment() / zoom_);
    }

    /// Scrolls `follow` of the page's pixels along with the caret, then as
    /// little as keeps its `line` in view with the ring around it.
    void FollowCaret(const PageCaret::Box& line, double follow) {
        const double margin = 3;
        const double most = std::max(0.0, scroll_->get_upper() - scroll_->get_page_size());
        double to = std::clamp(scroll_->get_value() + follow * zoom_, 0.0, most);
        const double top = line.y * zoom_ - margin;
        const double bottom = (line.y + line.height) * zoom_ + margin;
        if (bottom > to + area_.get_allocated_height()) to = bottom - area_.get_allocated_height();
        if (top < to) to = top;
        scroll_->set_value(std::clamp(to, 0.0, most));
    }

    bool OnScroll(GdkEventScroll* event) {
        double delta = 0;
        const double step = scroll_->get_step_increment();
        if (event->direction == GDK_SCROLL_UP) delta = -step;
        if (event->direction == GDK_SCROLL_DOWN) delta = step;
        if (event->direction == GDK_SCROLL_SMOOTH) delta = event->delta_y * step;
        if (delta == 0) return false;
        const double most = scroll_->get_upper() - scroll_->get_page_size();
        scroll_->set_value(std::clamp(scroll_->get_value() + delta, 0.0, std::max(0.0, most)));
        return true;
    }

    bool OnTooltip(int x, int y, bool, const Glib::RefPtr<Gtk::Tooltip>& tooltip) {
        if (!view_.page()) return false;
        const std::string reason = view_.page()->BrokenReasonAt(
            static_cast<int>(x / zoom_), static_cast<int>((y + scroll_->get_value()) / zoom_));
        if (reason.empty()) return false;
        tooltip->set_text(reason);
        return true;
    }

    PageView view_;
    bool layoutDirty_ = false;  ///< a reflow the view asked for is still to be made
    int laidOutWidth_ = 0;
    double zoom_ = 1;  ///< screen pixels to a pixel of the page
    guint animationSource_ = 0;
    Glib::RefPtr<Gtk::Adjustment> scroll_;
    Gtk::Stack stack_;
    Gtk::Label message_;
    Gtk::Overlay overlay_;
    PageArea area_;
    Gtk::Scrollbar scrollbar_;
};

}  // namespace

BrowserPaneFactory::BrowserPaneFactory(PageReader read, PictureNamer name, FetchLimits limits)
    : read_(std::move(read)), name_(std::move(name)), session_(limits) {}

BrowserPaneFactory::~BrowserPaneFactory() = default;

std::unique_ptr<Pane> BrowserPaneFactory::Create() {
    return std::make_unique<BrowserPane>(read_, name_, session_);
}

}  // namespace mossbright
