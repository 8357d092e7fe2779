#pragma once

#include <array>
#include <string>

#include "roster/FileResult.h"
#include "roster/Network.h"

namespace mossbright {

/// The page file of each network, indexed by Network.
inline constexpr std::array<const char*, NetworkCount> PageFileNames = {
    "icqlist.htm", "yahoolist.htm", "odigolist.htm"};

/// TempDir followed directly by the network's page file name: where
/// WritePages writes the page, DeletePages removes it and the pane loads it.
std::string PagePath(Network network);

/// The outcome of WritePages, in the shape of every file operation's: all
/// pages written, or the first page that failed (the pages before it are
/// complete; it may be left incomplete and the pages after it keep their
/// previous contents), its path and the system's reason.
struct [[nodiscard]] PagesResult : FileResult {
    int failed = -1;  ///< Network of the page that failed, -1 when all were written
};

/// The bytes of the network's page built from the Roster and the indicator
/// hosts in force (IndicatorHostsInForce): CP932 text, CR LF after every
/// line, no byte-order mark.
std::string PageText(Network network);

/// Calls UpdateTempDir, then rewrites the three pages from the Roster in
/// Network order, each finished and closed before the next is begun, each
/// through the scratch directory's descriptor. A page is opened without
/// following a link and only written when it is a plain file of the user's
/// own; a new page gets mode 0600. The file written is remembered for
/// PageProblem. Never throws.
PagesResult WritePages() noexcept;

/// The path a pane loads the network's page by: PagePath, unless its
/// absolute form is not UTF-8 (a TMPDIR in another encoding), which the
/// browser cannot take in a file address; then the same file through this
/// process's descriptor of the scratch directory, "/proc/PID/fd/N/" and the
/// page's name, which leads to the directory checked at start-up. The
/// descriptor changes when the directory is made again, and so does this.
std::string PageLoadPath(Network network);

/// Why a pane must not load the network's page now, as one line that starts
/// with the page's path; empty when it may. It may only when the last
/// WritePages wrote the page and the page is still that regular file (same
/// device and inode), both under its name in the scratch directory and at
/// the end of PageLoadPath, which is what the pane reads. The line is UTF-8
/// text, the path shown as GLib displays file names. Otherwise the line
/// gives the reason the write failed, says that the page was not attempted
/// after an earlier one failed, or why the file found is not the page.
std::string PageProblem(Network network);

/// Whether the scratch directory is no longer in its place, or a page is
/// missing from it: a temporary-file cleaner deleted them under the running
/// program.
bool PagesMissing();

/// Makes the private directory again with the same checks and takes its
/// instance lock again (RestorePrivateDirectory), then rewrites the three
/// pages (WritePages). Never throws.
PagesResult RestorePages() noexcept;

/// Calls UpdateTempDir, then deletes the three pages from the scratch
/// directory in Network order, stopping silently at the first that cannot
/// be deleted. Never throws.
void DeletePages() noexcept;

}  // namespace mossbright
