#pragma once

#include <string>

#include "platform/system/FileIo.h"

namespace mossbright {

/// The path of the user's private directory for this program, with a
/// trailing "/": "$XDG_RUNTIME_DIR/mossbright/" when XDG_RUNTIME_DIR is an
/// absolute path to a directory of the user's own that neither group nor
/// others may enter (the XDG base directory rule), otherwise
/// "$TMPDIR/mossbright-UID/" (TMPDIR defaulting to /tmp when unset or not
/// absolute). Nothing is created.
std::string PrivateDirectoryPath();

/// The user's private directory, held by a descriptor so that every later
/// use reaches the very directory that was checked, whatever happens to its
/// path.
class PrivateDirectory {
  public:
    /// Decides the place (PrivateDirectoryPath), opens the parent and accepts
    /// it when it is the user's own and writable by nobody else, or sticky
    /// (the runtime directory: the user's own, closed to everybody else).
    /// Then makes the directory in it (mode 0700) when missing and holds it
    /// when it is a real directory (not a link) of the user's own; any other
    /// mode on it is repaired to 0700. valid() tells whether that succeeded.
    PrivateDirectory();

    /// Whether the directory is held.
    bool valid() const { return directory_.valid(); }
    /// The held directory's descriptor (path-only: for the *at calls and
    /// fstat), -1 when none is held.
    int fd() const { return directory_.get(); }
    /// PrivateDirectoryPath() as it was decided, even when refused.
    const std::string& path() const { return path_; }
    /// Why the directory could not be made or accepted at the last attempt
    /// (its subject the directory, or the parent that could not be opened);
    /// success when that attempt succeeded.
    const FileOutcome& outcome() const { return outcome_; }

    /// Whether the held directory still stands under its name in the parent
    /// decided at the start.
    bool InPlace() const;
    /// Makes the directory again, in the same parent with the same checks,
    /// when it is no longer in place (a cleaner deleted it), and holds the
    /// new one. When that is refused (something else took the name), the
    /// directory held so far stays held, so that what was written there can
    /// still be deleted. Returns InPlace().
    bool Restore();

  private:
    void MakeInParent();

    Descriptor parent_;
    std::string name_;
    std::string path_;
    FileOutcome outcome_;
    Descriptor directory_;
};

/// The run's private directory: decided at the first call and the same
/// object until the process ends, so that a runtime directory made later in
/// the run (by another program) changes nothing.
PrivateDirectory& RunPrivateDirectory();

/// Makes the next RunPrivateDirectory() decide afresh; for tests, which
/// change the environment between cases.
void ForgetRunPrivateDirectory();

}  // namespace mossbright
