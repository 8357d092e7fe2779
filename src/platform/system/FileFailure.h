#pragma once

#include <string>

#include "platform/system/Outcome.h"

namespace mossbright {

/// Why an operation on the program's files or directories failed: the
/// settings file, the private and scratch directories and the status pages
/// in it. The outcome's subject is the path the operation was on; its
/// detail, when set, is the file at the other end of the way (the end of a
/// link chain, the scratch directory a page is in), which the text names
/// because the subject alone would not tell.
///
/// The pages' own kinds are among them: the panes' page reader reports in
/// this shape, and the pane's library sees this layer but not the pages'.
enum class FileFailure {
    Ok,
    System,               ///< code: the errno value of the call that failed
    NotRegularFile,       ///< a FIFO, device, socket or directory stands under the name
    TooLarge,             ///< more bytes than the reader accepts
    NotPlainOwnFile,      ///< another user's file, or one with a second name
    ParentOpenToOthers,   ///< a directory whose parent others may rename it in
    NotPrivateDirectory,  ///< a link, or a directory that is not the user's own
    CurrentDirectory,     ///< code: why the current directory cannot be opened
    NoScratchDirectory,   ///< asked before the scratch directory was decided
    OutOfMemory,
    NotWrittenYet,      ///< a page this run has not written
    EarlierPageFailed,  ///< a page not attempted after an earlier one failed
    NotThePageWritten,  ///< the name leads to another file than the page written
    NotAPage,           ///< a path that is no page of this program
};

using FileOutcome = Outcome<FileFailure>;

/// A failure of the system call that set `error`, on `path`.
inline FileOutcome SystemFailure(int error, std::string path = {}) {
    return FileOutcome::Failure(FileFailure::System, error, std::move(path));
}

/// The reason, in UTF-8, without the subject: the system's text
/// ("Permission denied"), "not a regular file", "File too large", "not a
/// plain file of the user's own", "its parent is open to others", "not a
/// private directory of the user's own", "the current directory: REASON",
/// "no scratch directory decided yet", "out of memory", "not written yet",
/// "not written, because an earlier page could not be", "not the page this
/// program wrote", "not a page of this program". A detail comes first,
/// shown as GLib shows file names: "/elsewhere/mb.inf: Permission denied".
std::string Describe(const FileOutcome& outcome);

/// The one line a pane or a message shows: the subject as GLib shows file
/// names, ": " and the text.
std::string ProblemLine(const FileOutcome& outcome);

}  // namespace mossbright
