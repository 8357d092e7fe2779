#pragma once

#include <array>
#include <functional>
#include <string>

#include "platform/system/FileFailure.h"
#include "roster/Network.h"

namespace mossbright {

/// The page file of each network, indexed by Network.
inline constexpr std::array<const char*, NetworkCount> PageFileNames = {
    "icqlist.htm", "yahoolist.htm", "odigolist.htm"};

/// TempDir followed directly by the network's page file name: where
/// WritePages writes the page, DeletePages removes it and the pane loads it.
std::string PagePath(Network network);

/// The bytes of the network's page built from the Roster and the indicator
/// hosts in force (IndicatorHostsInForce): CP932 text, CR LF after every
/// line, no byte-order mark.
std::string PageText(Network network);

/// Calls UpdateTempDir, then rewrites the three pages from the Roster in
/// Network order, each finished and closed before the next is begun, each
/// through the scratch directory's descriptor. A page is opened without
/// following a link and only written when it is a plain file of the user's
/// own; a new page gets mode 0600. The file written is remembered for
/// PageProblem. Success when all three were written; else the first page
/// that failed, its path the outcome's subject (the pages before it are
/// complete; it may be left incomplete and the pages after it keep their
/// previous contents). Never throws.
FileOutcome WritePages() noexcept;

/// Why a pane must not load the network's page now, on the page's path
/// (ProblemLine gives the line a pane shows); success when it may. It may
/// only when the last WritePages wrote the page and the page is still that
/// regular file (same device, inode and change time) under its name in the
/// scratch directory. Otherwise the outcome is why the write failed, that
/// the page was not written yet or not attempted after an earlier one
/// failed (FileFailure::NotWrittenYet, EarlierPageFailed), or why the file
/// found is not the page (FileFailure::NotThePageWritten, System).
FileOutcome PageProblem(Network network);

/// Reads the page whose PagePath is `path` into `bytes` through the scratch
/// directory's descriptor, never following a link, and only when the file
/// opened is the page the last WritePages wrote: PageProblem's checks by
/// name, then the same checks made on the open file, so that nothing
/// swapped in after the first can be read. Any other path is refused
/// (FileFailure::NotAPage): the panes show the program's own pages and
/// nothing else. On failure `bytes` is empty. `checked`, when given, is
/// called between the checks by name and the open, where a swap would have
/// to fall; tests make one there.
FileOutcome ReadPage(const std::string& path, std::string& bytes,
                     const std::function<void()>& checked = {});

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
FileOutcome RestorePages() noexcept;

/// Calls UpdateTempDir, then deletes the three pages from the scratch
/// directory in Network order, stopping silently at the first that cannot
/// be deleted. Never throws.
void DeletePages() noexcept;

}  // namespace mossbright
