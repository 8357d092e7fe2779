/*
 * Plugs the status pages' reading and picture naming into the general pane factory.
 */
#include "ui/ProgramPanes.h"

#include "pages/StatusPages.h"

namespace mossbright {

// The lambda captures nothing, so it depends on no object's lifetime.
ProgramPanes::ProgramPanes()
    : BrowserPaneFactory(
          [](const std::string& path, std::string& bytes) { return ReadPage(path, bytes); },
          PictureName) {}

}  // namespace mossbright
