#pragma once

#include <array>
#include <string>

#include "roster/Network.h"

namespace mossbright {

/// The page file of each network, indexed by Network.
inline constexpr std::array<const char*, NetworkCount> PageFileNames = {
    "icqlist.htm", "yahoolist.htm", "odigolist.htm"};

/// The outcome of WritePages: all pages written, or the first page that
/// failed (the pages before it are complete; it and the pages after it are
/// not), its path and the system's reason.
struct [[nodiscard]] PagesResult {
    int failed = -1;     ///< Network of the page that failed, -1 when all were written
    std::string path;    ///< the page that failed
    std::string reason;  ///< the system's error text

    bool ok() const { return failed < 0; }
};

/// Calls UpdateTempDir, then rewrites the three pages from the Roster, each
/// finished and closed before the next is begun.
PagesResult WritePages();

/// Calls UpdateTempDir, then deletes the three pages in Network order,
/// stopping silently at the first that cannot be deleted.
void DeletePages();

}  // namespace mossbright
