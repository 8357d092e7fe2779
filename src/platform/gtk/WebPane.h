#pragma once

#include <memory>

#include "platform/gtk/Pane.h"

typedef struct _WebKitWebView WebKitWebView;

namespace mossbright {

/// Makes WebKit browser panes configured alike. Every pane after the first is
/// related to the first, so all of them share one web context: one web
/// process and one network process. Panes run no script (the pages carry
/// none), never use hardware acceleration and cache as a document viewer,
/// which keeps memory low; they show classic scroll bars, which do not
/// animate while idle. The web and network processes are held within the
/// memory bounds of MemoryBounds.h. A pane whose web process dies (or is
/// ended by WebKit for its size) reloads its page at once.
class WebPaneFactory {
  public:
    WebPaneFactory();
    ~WebPaneFactory();
    WebPaneFactory(const WebPaneFactory&) = delete;
    WebPaneFactory& operator=(const WebPaneFactory&) = delete;

    /// A new pane showing nothing yet.
    std::unique_ptr<Pane> Create();

  private:
    WebKitWebView* first_ = nullptr;  ///< strong reference once made
};

}  // namespace mossbright
