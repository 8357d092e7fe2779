#pragma once

#include <functional>
#include <map>
#include <string>

namespace mossbright::test {

/// A fresh directory under the system's temporary directory, removed with
/// everything in it when the object goes.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    /// The directory's path, without a trailing slash.
    const std::string& path() const { return path_; }
    /// path() + "/" + name.
    std::string file(const std::string& name) const;

  private:
    std::string path_;
};

/// The whole content of a file; empty when it cannot be read.
std::string ReadFile(const std::string& path);
/// Writes `bytes` to `path`, replacing it; fails the test on error.
void WriteFile(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
/// Type, mode, owner and (for a file) content of everything under `dir`, by
/// path, for checking that nothing there changed.
std::map<std::string, std::string> DirectoryTree(const std::string& dir);

/// Compiles the locale `source` (a file of /usr/share/i18n/locales, such as
/// "ja_JP") in the encoding `charmap` into `target`, with localedef (package
/// locales), so that a child with LOCPATH set to target's directory can
/// select it by target's file name. Returns whether localedef succeeded.
bool DefineLocale(const std::string& target, const char* source, const char* charmap);

/// Runs `body` in a forked child and returns its exit status (or 128 + the
/// signal that ended it). `body` returns the child's exit status.
int RunInChild(const std::function<int()>& body);

/// Runs `checks` in a forked child, for checks that change the process
/// itself (a resource limit, the user, the current directory). `checks`
/// returns what went wrong, or an empty string when all held; the child
/// hands it back through a pipe. Returns it, or how the child ended when it
/// did not get to say.
std::string CheckInChild(const std::function<std::string()>& checks);

/// What stands at `path`, as text to compare before and after something
/// that must leave it alone: its type, device and inode numbers, mode and
/// link count, and what it holds (a regular file's bytes, a symbolic link's
/// target, a device's numbers). Links are not followed; "missing" when
/// nothing is there.
std::string NodeSnapshot(const std::string& path);

}  // namespace mossbright::test
