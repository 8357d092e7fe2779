/*
 * Hands the base pane factory two callables, a ReadPage adapter and PictureName.
 */
#include "ui/ProgramPanes.h"

#include <utility>

#include "pages/StatusPages.h"

namespace mossbright {

ProgramPanes::ProgramPanes()
    : BrowserPaneFactory(
          [](const std::string& path, std::string& bytes) {
              PageRead read = ReadPage(path);
              // Replaces the caller's bytes even when a problem is returned.
              bytes = std::move(read.bytes);
              return read.problem;
          },
          PictureName) {}

}  // namespace mossbright
