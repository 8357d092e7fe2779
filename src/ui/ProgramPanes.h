#pragma once

#include "browser/gtk/BrowserPane.h"

namespace mossbright {

/// The panes as the program makes them: each reads its page through the
/// scratch directory held since start-up, and only a page this run wrote
/// (ReadPage); each names its pictures for screen readers by network and
/// identifier (PictureName).
class ProgramPanes : public BrowserPaneFactory {
  public:
    ProgramPanes();
};

}  // namespace mossbright
