#pragma once

#include <functional>
#include <memory>
#include <string>

#include "browser/ImageFetcher.h"
#include "browser/PageView.h"
#include "platform/gtk/Pane.h"

namespace mossbright {

/// The width of a pane's scroll bar in pixels, which the page gives up
/// while the bar shows: the room the browser's classic bar took, so that
/// lines wrap where they always did.
inline constexpr int ScrollBarRoom = 21;

/// Makes the program's panes: each a small browser of its own that lays its
/// page out with litehtml, draws it with cairo and pango in the program's
/// process, and fetches the page's pictures through the one ImageSession
/// all panes share. The page is read through `read`, never by the pane
/// itself, so that the program decides what a pane may show.
class BrowserPaneFactory {
  public:
    /// Reads the page at `path` (see PageView::PageReader).
    using PageReader = PageView::PageReader;
    /// Names a picture for screen readers from its address ("ICQ 101").
    using PictureNamer = std::function<std::string(const std::string& address)>;

    BrowserPaneFactory(PageReader read, PictureNamer name, FetchLimits limits = {});
    ~BrowserPaneFactory();
    BrowserPaneFactory(const BrowserPaneFactory&) = delete;
    BrowserPaneFactory& operator=(const BrowserPaneFactory&) = delete;

    /// A new pane showing nothing yet. The factory must outlive it: its
    /// panes share the factory's reader, namer and image session.
    std::unique_ptr<Pane> Create();

  private:
    PageReader read_;
    PictureNamer name_;
    ImageSession session_;
};

}  // namespace mossbright
