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

/// The bytes of the network's page built from the Roster: CP932 text, CR LF
/// after every line, no byte-order mark.
std::string PageText(Network network);

/// Calls UpdateTempDir, then rewrites the three pages from the Roster in
/// Network order, each finished and closed before the next is begun. A page
/// is opened without following a link and only written when it is a plain
/// file of the user's own; a new page gets mode 0600. Never throws.
PagesResult WritePages() noexcept;

/// Calls UpdateTempDir, then deletes the three pages in Network order,
/// stopping silently at the first that cannot be deleted. Never throws.
void DeletePages() noexcept;

}  // namespace mossbright
