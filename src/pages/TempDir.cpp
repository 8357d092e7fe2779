#include "pages/TempDir.h"

#include "platform/system/PrivateDirectory.h"
#include "roster/Cp932.h"

namespace mossbright {

std::string TempDir;

void UpdateTempDir() noexcept {
    try {
        std::string path = PrivateDirectoryPath();
        if (Utf8ToCp932(path).size() > TempDirMaxBytes) return;
        if (!MakePrivateDirectory(path)) return;
        TempDir = std::move(path);
    } catch (...) {
        // Out of memory or no CP932 converter: this attempt simply fails,
        // like any other, and the last good directory stays in use.
    }
}

}  // namespace mossbright
