#include <gtest/gtest.h>

#include <random>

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
        int position;
        std::array<const char*, 3> expected;  // slots 0..2 afterwards
    };
    const Case cases[] = {
        {0, {"B", "C", ""}},
        {1, {"A", "C", ""}},
        {2, {"A", "B", ""}},
    };
    for (const Case& c : cases) {
        ClearRoster();
        for (const char* id : {"A", "B", "C"}) AddContact(Yahoo, id, std::string(id) + "-name");
        DeleteContact(Yahoo, c.position);
        EXPECT_EQ(Roster[Yahoo].Count, 2) << c.position;
        EXPECT_EQ(EditPending, 1) << c.position;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(Roster[Yahoo].Num[i], c.expected[i]) << c.position << " slot " << i;
            std::string name = c.expected[i][0] ? std::string(c.expected[i]) + "-name" : "";
            EXPECT_EQ(Roster[Yahoo].Name[i], name) << c.position << " slot " << i;
        }
    }
}

TEST_F(RosterTest, DeletingTheOnlyEntryEmptiesTheTable) {
    AddContact(Odigo, "303", "Hanako");
    DeleteContact(Odigo, 0);
    EXPECT_EQ(Roster[Odigo].Count, 0);
    EXPECT_EQ(Roster[Odigo].Num[0], "");
    EXPECT_EQ(Roster[Odigo].Name[0], "");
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

TEST_F(RosterTest, SlotFiftyIsNeverTakenByAnAddition) {
    Fill(ICQ, 49);
    EXPECT_TRUE(AddContact(ICQ, "x", "X"));
    EXPECT_EQ(Roster[ICQ].Num[49], "x");
    EXPECT_EQ(Roster[ICQ].Count, 50);
    EXPECT_FALSE(AddContact(ICQ, "y", "Y"));
    EXPECT_EQ(Roster[ICQ].Count, 50);
    EXPECT_EQ(Roster[ICQ].Num[50], "");
}

TEST_F(RosterTest, FullLoadedTableTakesAnAdditionOnlyAfterTwoDeletions) {
    Fill(Odigo, 51);
    EXPECT_FALSE(AddContact(Odigo, "a", "A"));
    DeleteContact(Odigo, 0);
    EXPECT_FALSE(AddContact(Odigo, "a", "A"));
    EXPECT_EQ(Roster[Odigo].Count, 50);
    DeleteContact(Odigo, 0);
    EXPECT_TRUE(AddContact(Odigo, "a", "A"));
    EXPECT_EQ(Roster[Odigo].Num[49], "a");
    EXPECT_EQ(Roster[Odigo].Count, 50);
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

TEST(ContactLineTest, JoinsIdentifierAndNameWithOneBlank) {
    EXPECT_EQ(ContactLine("123", "Taro"), "123 Taro");
    EXPECT_EQ(ContactLine("123", "Taro").size(), 8u);
    EXPECT_EQ(ContactLine("", "Taro"), " Taro");
    EXPECT_EQ(ContactLine(" ", "x "), "  x ");
}

}  // namespace
}  // namespace mossbright
