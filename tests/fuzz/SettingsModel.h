#pragma once

#include <array>
#include <string>
#include <string_view>

#include "roster/Roster.h"

namespace mossbright::fuzz {

/// A roster value apart from the program-wide one.
using RosterTables = std::array<ContactTable, NetworkCount>;

/// A second, deliberately separate account of the settings file format,
/// written from its rules rather than from the reader and writer, so that the
/// fuzz targets can tell what the program must produce.

/// The bytes SaveSettings must write for `roster`: the CP932 header line,
/// then an identifier line and a name line per entry, network by network,
/// each line ended by CR LF, values unchanged.
std::string ExpectedFileBytes(const RosterTables& roster);

/// The roster LoadSettings must build from `bytes` into an empty roster.
/// The file is taken line by line (a line ends at CR LF, CR or LF) and each
/// line field by field: blanks before a field are skipped; a field that
/// starts with a double quote runs to the next quote or the line's end, and
/// whatever follows the closing quote up to the next comma is dropped; any
/// other field runs to the next comma or the line's end, trailing blanks
/// kept. A key of a network whose 51 slots are taken ends the reading.
RosterTables ExpectedRoster(std::string_view bytes);

/// Where two rosters differ (counts and every slot, in and past the
/// entries), as text for a failure message; empty when they are equal.
std::string Difference(const RosterTables& actual, const RosterTables& expected);

}  // namespace mossbright::fuzz
