#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

#include "pages/TempDir.h"
#include "roster/Roster.h"
#include "support/ScopedEnv.h"
#include "support/TestFiles.h"

namespace mossbright::test {

/// A scratch area with the program's scratch directory pointed into it
/// (XDG_RUNTIME_DIR = root), an empty roster and TempDir undecided, as at
/// start-up. The configuration directory is root as well, so that the
/// indicator hosts, read at the first page built, are the built-in ones and
/// never the caller's.
class PagesEnvironment {
  public:
    PagesEnvironment()
        : runtime_("XDG_RUNTIME_DIR", root.path()),
          temp_("TMPDIR", std::nullopt),
          config_("XDG_CONFIG_HOME", root.path()) {
        ClearRoster();
        ForgetTempDir();
    }
    ~PagesEnvironment() {
        ClearRoster();
        ForgetTempDir();
    }

    /// Where UpdateTempDir puts the pages while XDG_RUNTIME_DIR is root.
    std::string PagesDir() const { return root.path() + "/mossbright/"; }
    /// Points XDG_RUNTIME_DIR elsewhere (nullopt: unset).
    void SetRuntimeDir(const std::optional<std::string>& value) { runtime_.Set(value); }
    void SetTmpDir(const std::optional<std::string>& value) { temp_.Set(value); }

    ScratchDir root;  // made before the variables change: it reads TMPDIR

  private:
    ScopedEnv runtime_;
    ScopedEnv temp_;
    ScopedEnv config_;
};

/// The permission bits of `path` (not following a link), -1 when missing.
inline int ModeOf(const std::string& path) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) return -1;
    return static_cast<int>(info.st_mode & 07777);
}

}  // namespace mossbright::test
