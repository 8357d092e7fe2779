#pragma once

#include <string>

namespace mossbright {

/// The directory part of `path`: what comes before its last slash ("/" for
/// a file at the root, "." for a bare name).
std::string DirectoryOf(const std::string& path);

/// A new file in the directory of the file it is to replace, with a name no
/// other save uses, so that two programs saving the same file at once never
/// remove or overwrite each other's new file. Where the file system allows,
/// it has no name until it is complete, so that a killed save leaves nothing
/// behind. Until it replaces its target it holds an exclusive flock, which
/// tells RemoveStaleTemporaries that its save is still running. A temporary
/// file that does not replace its target is removed.
class TemporaryFile {
  public:
    TemporaryFile() = default;
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    /// Creates the file beside `target`, mode 0666 less the umask. Returns 0
    /// or an errno value.
    int Create(const std::string& target);

    /// The descriptor to write the new content through.
    int fd() const { return fd_; }

    /// Closes the file, gives it its name and renames it over `target` in
    /// one step. Returns 0 or an errno value.
    int ReplaceAtomically(const std::string& target);

  private:
    int Name(const std::string& base);

    int directory_ = -1;
    int fd_ = -1;
    int lock_ = -1;     // a second descriptor, holding the flock until the rename
    std::string name_;  // empty while the file has no name or after the rename
};

/// Removes what saves of `target` killed before their end left beside it:
/// temporary files no running save holds, and whatever else stands at such a
/// name (a link or a file planted there is removed, never followed).
void RemoveStaleTemporaries(const std::string& target);

}  // namespace mossbright
