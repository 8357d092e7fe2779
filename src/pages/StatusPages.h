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

/// Why a pane must not load the network's page now, as one line that starts
/// with the page's path; empty when it may. It may only when the last
/// WritePages wrote the page and the page is still that regular file (same
/// device, inode and change time) under its name in the scratch directory.
/// The line is UTF-8 text, the path shown as GLib displays file names.
/// Otherwise the line gives the reason the write failed, says that the page
/// was not attempted after an earlier one failed, or why the file found is
/// not the page.
std::string PageProblem(Network network);

/// A page as a pane reads it: its bytes, or the line that says why it
/// cannot be shown.
struct PageRead {
    std::string bytes;
    std::string problem;  ///< empty when `bytes` is the page
};

/// Reads the page whose PagePath is `path` through the scratch directory's
/// descriptor, never following a link, and only when the file opened is the
/// page the last WritePages wrote (PageProblem's checks, made on the open
/// file, so that nothing can be swapped in between). Any other path is
/// refused: the panes show the program's own pages and nothing else.
PageRead ReadPage(const std::string& path);

/// What the indicator picture at `address` stands for, for screen readers:
/// the network and the contact's identifier ("ICQ 101", "Yahoo! Japan
/// yamada"), read back from the address as PageText builds it; empty for an
/// address no page of this program contains. It never says whether the
/// contact is online: that is in the service's picture, which is not read.
std::string PictureName(const std::string& address);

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
