#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "roster/Network.h"

namespace mossbright {

/// Slots per network: 0 to 50.
inline constexpr int SlotCount = 51;

/// One network's contacts. Entries 0 to Count-1 are the contacts in display
/// order; an empty string marks an empty slot. Identifiers are text and are
/// never converted to numbers. All strings are UTF-8.
struct ContactTable {
    std::array<std::string, SlotCount> Num;   ///< identifier on the network
    std::array<std::string, SlotCount> Name;  ///< display name
    std::int16_t Count = 0;                   ///< entries in use
};

/// The program-wide roster, indexed by Network. Starts empty.
extern std::array<ContactTable, NetworkCount> Roster;

/// Set (1) by every deletion in the roster editor, cleared (0) by its Save,
/// Cancel and Add-user commands. Starts at 0.
extern std::int16_t EditPending;

/// Empties every table and clears EditPending; the state of a fresh start.
void ClearRoster();

/// Stores a contact in slot Count of the network's table when Count is at
/// most 49; otherwise stores nothing (slot 50 is never taken by an addition).
/// Does not touch EditPending. Returns whether the contact was stored.
bool AddContact(Network network, const std::string& id, const std::string& name);

/// Removes entry `position` (0 to Count-1) and moves the later entries up by
/// one, keeping their order; sets EditPending. A position outside 0 to
/// Count-1 changes nothing.
void DeleteContact(Network network, int position);

/// The display text of a contact: the identifier, one blank, the name, with
/// nothing trimmed or added.
std::string ContactLine(const std::string& id, const std::string& name);

}  // namespace mossbright
