#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "roster/Roster.h"

namespace mossbright {
namespace {

class RosterTest : public ::testing::Test {
  protected:
    void SetUp() override { ClearRoster(); }
    void TearDown() override { ClearRoster(); }

    static void Fill(Network network, int count) {
        for (int i = 0; i < count; ++i) {
            Roster[network].Num[i] = "id" + std::to_string(i);
            Roster[network].Name[i] = "name" + std::to_string(i);
        }
        Roster[network].Count = static_cast<std::int16_t>(count);
    }
};

/// The first-empty-slot rule among slots 0 to 49, written out literally, to
/// check that choosing slot Count gives the same table in normal use.
void AddByFirstEmptySlot(ContactTable& table, const std::string& id, const std::string& name) {
    for (int s = 0; s < SlotCount - 1; ++s) {
        if (table.Num[s].empty()) {
            table.Num[s] = id;
            table.Name[s] = name;
            ++table.Count;
            return;
        }
    }
}

TEST_F(RosterTest, AdditionMatchesFirstEmptySlotRuleInNormalUse) {
    std::mt19937 random(7);
    ContactTable model;
    for (int step = 0; step < 2000; ++step) {
        if (random() % 3 != 0 || model.Count == 0) {
            std::string id = "u" + std::to_string(step);
            AddByFirstEmptySlot(model, id, "n" + id);
            AddContact(ICQ, id, "n" + id);
        } else {
            int p = static_cast<int>(random() % static_cast<unsigned>(model.Count));
            DeleteContact(ICQ, p);
            for (int i = p; i < model.Count - 1; ++i) {
                model.Num[i] = model.Num[i + 1];
                model.Name[i] = model.Name[i + 1];
            }
            --model.Count;
            model.Num[model.Count].clear();
            model.Name[model.Count].clear();
        }
        ASSERT_EQ(Roster[ICQ].Count, model.Count) << "step " << step;
        ASSERT_EQ(Roster[ICQ].Num, model.Num) << "step " << step;
        ASSERT_EQ(Roster[ICQ].Name, model.Name) << "step " << step;
    }
}

TEST_F(RosterTest, DeletionMovesLaterEntriesUpAndSetsEditPending) {
    struct Case {
        Network network;
        std::vector<std::string> ids;  // added in this order, named id + "-name"
        int position;
        std::array<const char*, 3> expected;  // slots 0..2 afterwards
    };
    const Case cases[] = {
        {Yahoo, {"A", "B", "C"}, 0, {"B", "C", ""}},
        {Yahoo, {"A", "B", "C"}, 1, {"A", "C", ""}},
        {Yahoo, {"A", "B", "C"}, 2, {"A", "B", ""}},
        {Odigo, {"303"}, 0, {"", "", ""}},  // the only entry: the table is empty
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("position " + std::to_string(c.position) + " of " +
                     std::to_string(c.ids.size()));
        ClearRoster();
        for (const std::string& id : c.ids) AddContact(c.network, id, id + "-name");
        DeleteContact(c.network, c.position);
        EXPECT_EQ(Roster[c.network].Count, static_cast<int>(c.ids.size()) - 1);
        EXPECT_EQ(EditPending, 1);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(Roster[c.network].Num[i], c.expected[i]) << "slot " << i;
            std::string name = c.expected[i][0] ? std::string(c.expected[i]) + "-name" : "";
            EXPECT_EQ(Roster[c.network].Name[i], name) << "slot " << i;
        }
    }
}

TEST_F(RosterTest, EveryDeletionSetsEditPendingAndAdditionNever) {
    AddContact(ICQ, "1", "a");
    EXPECT_EQ(EditPending, 0);
    AddContact(ICQ, "2", "b");
    DeleteContact(ICQ, 0);
    EXPECT_EQ(EditPending, 1);
    DeleteContact(ICQ, 0);  // already 1, and a contact added after the last write
    EXPECT_EQ(EditPending, 1);
}

TEST_F(RosterTest, PositionsOutsideTheEntriesChangeNothing) {
    Fill(ICQ, 3);
    const ContactTable before = Roster[ICQ];
    for (int position : {-1, 3, 50, 51, 1000}) {
        DeleteContact(ICQ, position);
        EXPECT_EQ(Roster[ICQ].Count, before.Count) << position;
        EXPECT_EQ(Roster[ICQ].Num, before.Num) << position;
        EXPECT_EQ(Roster[ICQ].Name, before.Name) << position;
        EXPECT_EQ(EditPending, 0) << position;
    }
}

// Slot 50 is never taken by an addition: a table loaded with all 51 slots
// takes one only after two deletions.
TEST_F(RosterTest, SlotFiftyIsNeverTakenByAnAddition) {
    struct Case {
        int filled;
        int deletions;  // of the first entry, before the addition
        bool added;     // into slot 49; otherwise nothing changes
    };
    const Case cases[] = {
        {49, 0, true}, {50, 0, false}, {51, 0, false}, {51, 1, false}, {51, 2, true},
    };
    for (Network network : AllNetworks) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.filled) + " filled, " + std::to_string(c.deletions) +
                         " deleted, network " + std::to_string(network));
            ClearRoster();
            Fill(network, c.filled);
            for (int d = 0; d < c.deletions; ++d) DeleteContact(network, 0);
            const ContactTable before = Roster[network];

            EXPECT_EQ(AddContact(network, "a", "A"), c.added);

            if (c.added) {
                EXPECT_EQ(Roster[network].Count, 50);
                EXPECT_EQ(Roster[network].Num[49], "a");
                EXPECT_EQ(Roster[network].Name[49], "A");
                EXPECT_EQ(Roster[network].Num[50], before.Num[50]);
            } else {
                EXPECT_EQ(Roster[network].Count, before.Count);
                EXPECT_EQ(Roster[network].Num, before.Num);
                EXPECT_EQ(Roster[network].Name, before.Name);
            }
        }
    }
}

TEST_F(RosterTest, OddShapesFromAHandEditedFileOverwriteNoEntry) {
    // An entry without identifier below Count stays an entry...
    Roster[ICQ].Name[0] = "nameless";
    Roster[ICQ].Count = 1;
    // ...and an identifier left in slot Count without its name is replaced.
    Roster[ICQ].Num[1] = "orphan";
    EXPECT_TRUE(AddContact(ICQ, "new", "New"));
    EXPECT_EQ(Roster[ICQ].Count, 2);
    EXPECT_EQ(Roster[ICQ].Name[0], "nameless");
    EXPECT_EQ(Roster[ICQ].Num[1], "new");
    EXPECT_EQ(Roster[ICQ].Name[1], "New");
}

// The editor's list shows these lines: whatever a hand-edited file left in
// an entry stays visible, and an empty part still gets its blank.
TEST(ContactLineTest, JoinsIdentifierAndNameWithOneBlank) {
    struct Case {
        const char* what;
        const char* id;
        const char* name;
        const char* line;
    };
    const Case cases[] = {
        {"both parts", "123", "Taro", "123 Taro"},
        {"no identifier", "", "Taro", " Taro"},
        {"no name", "yamada_t", "", "yamada_t "},
        {"blanks not trimmed", " ", "x ", "  x "},
        {"a name of several words", "303", "山田 花子", "303 山田 花子"},
    };
    for (const Case& c : cases) EXPECT_EQ(ContactLine(c.id, c.name), c.line) << c.what;
}

}  // namespace
}  // namespace mossbright
