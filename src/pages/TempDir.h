#pragma once

#include <cstddef>
#include <string>

#include "platform/system/FileFailure.h"

namespace mossbright {

/// The private scratch directory that holds the status pages, ending in
/// "/", so that a page's path is TempDir followed directly by its file name.
/// Empty until the first UpdateTempDir, and empty for the whole run when the
/// private directory was refused then (the pages then go to the current
/// directory).
extern std::string TempDir;

/// The longest scratch directory path accepted, in bytes of its CP932 form
/// with the trailing "/": the path and a NUL must fit in 255 bytes.
inline constexpr std::size_t TempDirMaxBytes = 254;

/// Decides the scratch directory at its first call, for the rest of the
/// run: the run's private directory (RunPrivateDirectory) when it is held
/// and its path is at most TempDirMaxBytes long in CP932, otherwise the
/// current directory, held open as it is then. Later calls change nothing,
/// so that the pages written at start-up are the ones deleted at the end.
/// Reports nothing (TempDirProblem says why the directory cannot be used).
/// It needs memory and the CP932 conversion, which the program has made sure
/// of at its start: without them it ends the program.
void UpdateTempDir() noexcept;

/// The descriptor of the scratch directory decided by UpdateTempDir, for the
/// *at calls; -1 before the decision, or while the private directory is not
/// held (TempDirProblem() then says why).
int TempDirFd();

/// Why the scratch directory cannot be used now: success when it can; else
/// the private directory's outcome, or why the current directory cannot be
/// opened (FileFailure::CurrentDirectory), or that nothing was decided yet.
FileOutcome TempDirProblem();

/// Forgets the decision (and the run's private directory), as at program
/// start; for tests, which change the environment between cases.
void ForgetTempDir();

}  // namespace mossbright
