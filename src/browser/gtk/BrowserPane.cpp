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
#include <map>
#include <optional>

#include "browser/PageLayout.h"
#include "browser/Picture.h"
#include "browser/gtk/PageAccessible.h"
#include "platform/gtk/FormLayout.h"
#include "platform/system/HeapTrim.h"

namespace mossbright {
namespace {

/// How far the arrow keys and the wheel move the page, as in the browsers
/// the panes replace.
constexpr double LineStep = 40;

class BrowserPane : public Pane {
  public:
    BrowserPane(const BrowserPaneFactory::PageReader& read,
                const BrowserPaneFactory::PictureNamer& name, ImageSession& session)
        : read_(read),
          session_(session),
          scroll_(Gtk::Adjustment::create(0, 0, 0)),
          area_(stack_, name),
          scrollbar_(scroll_, Gtk::ORIENTATION_VERTICAL) {
        SetUpMessage();
        area_.set_can_focus(true);
        area_.set_has_tooltip(true);
        area_.add_events(Gdk::KEY_PRESS_MASK | Gdk::SCROLL_MASK | Gdk::SMOOTH_SCROLL_MASK |
                         Gdk::BUTTON_PRESS_MASK);
        area_.signal_draw().connect(sigc::mem_fun(*this, &BrowserPane::OnDraw));
        area_.signal_size_allocate().connect([this](Gtk::Allocation&) { ScheduleLayout(); });
        area_.signal_key_press_event().connect(sigc::mem_fun(*this, &BrowserPane::OnKey));
        area_.signal_scroll_event().connect(sigc::mem_fun(*this, &BrowserPane::OnScroll));
        area_.signal_button_press_event().connect([this](GdkEventButton*) {
            area_.grab_focus();
            return false;
        });
        area_.signal_query_tooltip().connect(sigc::mem_fun(*this, &BrowserPane::OnTooltip));
        area_.signal_focus_in_event().connect([this](GdkEventFocus*) {
            area_.queue_draw();
            return false;
        });
        area_.signal_focus_out_event().connect([this](GdkEventFocus*) {
            area_.queue_draw();
            return false;
        });
        scroll_->signal_value_changed().connect([this] {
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
        if (layoutSource_) g_source_remove(layoutSource_);
        if (animationSource_) g_source_remove(animationSource_);
    }

    void Navigate(const std::string& path) override {
        path_ = path;
        Load(/*reload=*/false);
    }

    void Refresh() override {
        // A pane showing a line goes back to its page once it can be read
        // (the editor rewrote the pages); a page is read again with every
        // picture asked of its service again.
        if (path_.empty()) return;
        Load(/*reload=*/stack_.get_visible_child() == &overlay_);
    }

    void ShowMessage(const std::string& text) override {
        requests_.reset();
        page_.reset();
        area_.DescribePage(nullptr);
        message_.set_text(text);
        stack_.set_visible_child(message_);
    }

    Gtk::Widget& widget() override { return stack_; }

  private:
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
        PangoAttrList* attributes = pango_attr_list_new();
        pango_attr_list_insert(attributes, pango_attr_insert_hyphens_new(FALSE));
        gtk_label_set_attributes(message_.gobj(), attributes);
        pango_attr_list_unref(attributes);
        message_.set_selectable(true);
        message_.set_xalign(0);
        message_.set_yalign(0);
    }

    void Load(bool reload) {
        std::string bytes;
        const std::string problem = read_(path_, bytes);
        if (!problem.empty()) {
            ShowMessage(problem);
            return;
        }
        // The outstanding requests of the page replaced go first, so that
        // none of their answers reaches the new page.
        requests_ = std::make_unique<ImageRequests>(session_);
        page_ = std::make_unique<PageLayout>(bytes);
        // A reload shows the pictures it had until their fresh answers come,
        // as a browser's memory cache does, so that a refresh does not
        // flicker; a new page starts at its top with none.
        std::map<std::string, std::shared_ptr<const Picture>> kept;
        if (reload) {
            for (const std::string& address : page_->ImageAddresses()) {
                const auto found = pictures_.find(address);
                if (found == pictures_.end()) continue;
                page_->SetPicture(address, found->second->animation());
                kept.insert(*found);
            }
        } else {
            scroll_->set_value(0);
        }
        pictures_ = std::move(kept);
        stack_.set_visible_child(overlay_);
        for (const std::string& address : page_->ImageAddresses()) {
            requests_->Fetch(address, [this](const std::string& url, const ImageOutcome& outcome) {
                OnPicture(url, outcome);
            });
        }
        layoutDirty_ = true;
        ScheduleLayout();
    }

    void OnPicture(const std::string& address, const ImageOutcome& outcome) {
        if (!page_) return;
        bool resized;
        if (outcome.picture) {
            pictures_[address] = outcome.picture;
            resized = page_->SetPicture(address, outcome.picture->animation());
        } else {
            pictures_.erase(address);
            resized = page_->SetBroken(address, outcome.failure);
        }
        if (resized) layoutDirty_ = true;
        if (requests_->outstanding() == 0) TrimHeapSoon();
        // One layout for every picture that arrived in this turn of the main
        // loop, not one per picture.
        ScheduleLayout();
    }

    void ScheduleLayout() {
        if (layoutSource_) return;
        // Before GTK's own resize and redraw, which come at lower priorities.
        layoutSource_ = g_idle_add_full(
            G_PRIORITY_HIGH_IDLE,
            [](gpointer self) -> gboolean {
                static_cast<BrowserPane*>(self)->Relayout();
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
    }

    /// Tells screen readers what of the page the pane shows.
    void ShowView() {
        const double top = scroll_->get_value() / zoom_;
        area_.ShowView(top, top + area_.get_allocated_height() / zoom_);
    }

    /// The page's own pixels across `pixels` of the screen.
    int CssPixels(int pixels) const { return std::max(1, static_cast<int>(pixels / zoom_)); }

    void Relayout() {
        layoutSource_ = 0;
        area_.queue_draw();
        if (!page_) return;
        const int width = area_.get_allocated_width();
        const int height = area_.get_allocated_height();
        if (width <= 1 || height <= 1) return;
        // Pages grow with the desktop's text, pictures and all, as browsers
        // zoom them by the screen's font resolution.
        const double zoom = FontResolution(area_.get_screen()) / LayoutDpi;
        if (layoutDirty_ || width != laidOutWidth_ || zoom != zoom_) {
            zoom_ = zoom;
            int pageHeight = page_->Layout(CssPixels(width));
            const bool bar = pageHeight * zoom_ > height && width > ScrollBarRoom;
            if (bar) pageHeight = page_->Layout(CssPixels(width - ScrollBarRoom));
            scrollbar_.set_visible(bar);
            laidOutWidth_ = width;
            layoutDirty_ = false;
            area_.DescribePage(page_.get());
        }
        const double pageHeight = std::ceil(page_->height() * zoom_);
        scroll_->configure(std::min(scroll_->get_value(), std::max(0.0, pageHeight - height)), 0,
                           std::max(pageHeight, double(height)), LineStep * zoom_, height * 0.9,
                           height);
        ShowView();
        ScheduleAnimation();
    }

    void ScheduleAnimation() {
        if (animationSource_ || !page_) return;
        const int delay = page_->AdvanceAnimations();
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
        if (page_) {
            cr->save();
            cr->scale(zoom_, zoom_);
            page_->Draw(cr->cobj(), static_cast<int>(scroll_->get_value() / zoom_),
                        CssPixels(width) + 1, CssPixels(height) + 1);
            cr->restore();
        }
        if (area_.has_focus()) DrawFocusRing(cr, width, height);
        return true;
    }

    /// A dotted ring along the pane's edge, where it covers no picture, in
    /// black or white, whichever stands out on the page's background: the
    /// theme's ring lies three pixels inside, over the pictures, and all but
    /// vanished on the Odigo page's blue.
    void DrawFocusRing(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) {
        const std::uint32_t ground = page_ ? page_->Background() : 0xffffff;
        const double light =
            (0.299 * (ground >> 16) + 0.587 * ((ground >> 8) & 0xff) + 0.114 * (ground & 0xff)) /
            255.0;
        const int right = scrollbar_.get_visible() ? ScrollBarRoom : 0;
        const int w = width - right;
        cr->save();
        cr->set_source_rgb(light > 0.5 ? 0 : 1, light > 0.5 ? 0 : 1, light > 0.5 ? 0 : 1);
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

    bool OnKey(GdkEventKey* event) {
        if ((event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) != 0) return false;
        const double page = scroll_->get_page_increment();
        std::optional<double> to;
        const double now = scroll_->get_value();
        switch (event->keyval) {
            case GDK_KEY_Up:
            case GDK_KEY_KP_Up:
                to = now - scroll_->get_step_increment();
                break;
            case GDK_KEY_Down:
            case GDK_KEY_KP_Down:
                to = now + scroll_->get_step_increment();
                break;
            case GDK_KEY_Page_Up:
            case GDK_KEY_KP_Page_Up:
                to = now - page;
                break;
            case GDK_KEY_Page_Down:
            case GDK_KEY_KP_Page_Down:
            case GDK_KEY_space:
                to = now + page;
                break;
            case GDK_KEY_Home:
            case GDK_KEY_KP_Home:
                to = 0;
                break;
            case GDK_KEY_End:
            case GDK_KEY_KP_End:
                to = scroll_->get_upper();
                break;
            default:
                return false;
        }
        scroll_->set_value(std::clamp(*to, 0.0, scroll_->get_upper() - scroll_->get_page_size()));
        return true;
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
        if (!page_) return false;
        const std::string reason = page_->BrokenReasonAt(
            static_cast<int>(x / zoom_), static_cast<int>((y + scroll_->get_value()) / zoom_));
        if (reason.empty()) return false;
        tooltip->set_text(reason);
        return true;
    }

    const BrowserPaneFactory::PageReader& read_;
    ImageSession& session_;
    std::string path_;  ///< the page last navigated to
    std::unique_ptr<ImageRequests> requests_;
    std::unique_ptr<PageLayout> page_;
    std::map<std::string, std::shared_ptr<const Picture>> pictures_;
    bool layoutDirty_ = false;
    int laidOutWidth_ = 0;
    double zoom_ = 1;  ///< screen pixels to a pixel of the page
    guint layoutSource_ = 0;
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
