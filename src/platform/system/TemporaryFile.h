#pragma once

#include <sys/types.h>

#include <string>

#include "platform/system/FileIo.h"

namespace mossbright {

/// The directory part of `path`: what comes before its last slash ("/" for
/// a file at the root, "." for a bare name).
std::string DirectoryOf(const std::string& path);

/// The name a temporary file of a save carries in its directory:
/// ".mossbright-save-" and the file's own inode number in decimal. Only a
/// save that made the file knows that number when it names it, so a file
/// someone else named, or a name given to another file (a link, a copy, a
/// file renamed into the place), never matches its own number.
std::string TemporaryName(ino_t inode);

/// A new file in the directory of the file it is to replace, so that two
/// programs saving the same file at once never remove or overwrite each
/// other's new file. Where the file system allows, it has no name until it
/// is complete, so that a killed save leaves nothing behind; its name is
/// always TemporaryName of its inode. From its first name until it replaces
/// its target it holds an exclusive flock, which tells
/// RemoveStaleTemporaries that its save is still running. A temporary file
/// that does not replace its target is removed.
class TemporaryFile {
  public:
    TemporaryFile() = default;
    /// Removes the file when it did not replace its target.
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    /// Creates the file beside `target`, mode 0666 less the umask.
    FileOutcome Create(const std::string& target);

    /// The descriptor to write the new content through.
    int fd() const { return file_.get(); }

    /// Closes the file, gives it its name and renames it over `target` in
    /// one step, then asks the directory to keep the rename (a failure of
    /// that last step endangers neither file and is not reported).
    FileOutcome ReplaceAtomically(const std::string& target);

  private:
    /// Links the unnamed file under its name; 0 or an errno value.
    int Name();
    /// Gives a file made with a name of its own the name that marks it; 0
    /// or an errno value.
    int Rename();
    /// Whether the name still leads to this file, which may be removed.
    bool NameIsStillOurs() const;

    Descriptor directory_;
    Descriptor file_;
    Descriptor lock_;   // a second descriptor, holding the flock until the rename
    dev_t device_ = 0;  // the file's device and inode numbers, from its creation on
    ino_t inode_ = 0;
    std::string name_;  // empty while the file has no name or after the rename
};

/// Removes what saves killed before their end left in the directory of
/// `target`, and only that: a regular file whose name is TemporaryName of
/// its own inode, that has no other name, and that no running save holds.
/// Anything else under any name is left alone, whatever its name looks like.
void RemoveStaleTemporaries(const std::string& target);

}  // namespace mossbright
