#include "roster/Roster.h"

namespace mossbright {

std::array<ContactTable, NetworkCount> Roster;
std::int16_t EditPending = 0;

void ClearRoster() {
    Roster = {};
    EditPending = 0;
}

bool AddContact(Network network, const std::string& id, const std::string& name) {
    ContactTable& table = Roster[network];
    // Slot Count is the first free slot whenever the table has its normal
    // shape. Choosing it directly also keeps a hand-edited table safe: an
    // entry without identifier is never overwritten, and an identifier left
    // behind in slot Count without its name is simply replaced.
    if (table.Count < 0 || table.Count > SlotCount - 2) return false;
    table.Num[table.Count] = id;
    table.Name[table.Count] = name;
    ++table.Count;
    return true;
}

void DeleteContact(Network network, int position) {
    ContactTable& table = Roster[network];
    if (position < 0 || position >= table.Count) return;
    EditPending = 1;
    for (int i = position; i < table.Count - 1; ++i) {
        table.Num[i] = std::move(table.Num[i + 1]);
        table.Name[i] = std::move(table.Name[i + 1]);
    }
    --table.Count;
    table.Num[table.Count].clear();
    table.Name[table.Count].clear();
}

std::string ContactLine(const std::string& id, const std::string& name) {
    return id + " " + name;
}

}  // namespace mossbright
