#pragma once

#include <glib.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "browser/ImageFetcher.h"
#include "browser/PageLayout.h"
#include "platform/system/FileFailure.h"

namespace mossbright {

/// What a PageView tells the widget that shows it.
class PageViewObserver {
  public:
    virtual ~PageViewObserver() = default;

    /// Another page is on show (a new one, or the same page read again), or
    /// none: page() is null while a message shows. The widget takes the
    /// view's top() as its scroll position.
    virtual void PageReplaced() = 0;
    /// `text` shows in place of the page.
    virtual void MessageShown(const std::string& text) = 0;
    /// What the page shows changed: draw it again, laying it out first when
    /// `reflow` (a new page, a picture of another size). At most once per turn
    /// of the main loop however many pictures arrive in it, before the
    /// toolkit's own resizing and drawing.
    virtual void Update(bool reflow) = 0;
};

/// What a pane shows and fetches, without a display: the page loaded from
/// its path, the image requests of that load, the pictures on show, the
/// scroll position, and when the page is due to be laid out again.
///
/// A new page cancels the requests of the page before it, so that none of
/// their answers reaches it, and starts at its top with no pictures. A
/// refresh asks every picture of the page on show again before it does
/// anything else: the page is read and parsed again only once the first
/// request is on its way (or a second later, when none can go out), and it
/// keeps the scroll position and the pictures on show until their fresh
/// answers come, as a browser's memory cache does, so that nothing flickers.
class PageView {
  public:
    /// Reads the page at `path` into `bytes`: success, or why it cannot be
    /// shown (the view shows its ProblemLine).
    using PageReader = std::function<FileOutcome(const std::string& path, std::string& bytes)>;

    /// `read`, `session` and `observer` must outlive the view.
    PageView(const PageReader& read, ImageSession& session, PageViewObserver& observer);
    ~PageView();
    PageView(const PageView&) = delete;
    PageView& operator=(const PageView&) = delete;

    /// Shows the page at `path` from its top, its pictures fetched anew.
    void Navigate(const std::string& path);
    /// Reads the page again and asks for its pictures again. A view showing
    /// a message goes back to its page once the page can be read.
    void Refresh();
    /// Shows `text` in place of the page, cancelling what the page asked for.
    void ShowMessage(const std::string& text);

    /// The page on show; null while a message shows or before any page.
    PageLayout* page() const { return page_.get(); }

    /// The scroll position, in the widget's own units: where the view starts.
    double top() const { return top_; }
    /// The widget scrolled to `top`.
    void ScrollTo(double top) { top_ = top; }

    /// Asks for an Update (no reflow of its own) in this turn of the main
    /// loop, for a change of the widget's (its size, its resolution).
    void UpdateSoon();

  private:
    /// Reads the page and shows it; `again` keeps the scroll position and the
    /// pictures on show.
    void Load(bool again);
    /// Replaces the requests of the load before by new ones, for no address
    /// yet: none of the old answers reaches the page from now on.
    void NewRequests();
    void Ask(const std::string& address);
    void OnPicture(const std::string& address, const ImageOutcome& outcome);
    void LayoutDue();
    static gboolean Reread(gpointer self);
    void DropReread();

    const PageReader& read_;
    ImageSession& session_;
    PageViewObserver& observer_;
    std::string path_;  ///< the page last navigated to
    std::unique_ptr<ImageRequests> requests_;
    /// The addresses of the page on show that requests_ asked for: an answer
    /// for any other is not the page's.
    std::set<std::string> asked_;
    std::unique_ptr<PageLayout> page_;
    /// The pictures on show, by address: each stays until its fresh answer
    /// replaces it, across a refresh too.
    std::map<std::string, std::shared_ptr<const Picture>> pictures_;
    /// Why the fresh answers of this load that failed did, by address, for a
    /// page read again after they came.
    std::map<std::string, std::string> failures_;
    double top_ = 0;
    bool reflow_ = false;
    guint layoutSource_ = 0;
    /// The page read again once a refresh's first request is on its way, or
    /// a moment later at most.
    guint rereadSource_ = 0;
};

}  // namespace mossbright
