/*
 * Switches selection conditions on a wells object and compares the names of the wells that pass,
 * in order. Conditions on cells, status, type and name have a switch and a value apiece; those
 * switched on must hold together, and showing all wells overrides them. The table cases call Reset
 * first because conditions stay on the object from one command to the next. The result also
 * depends on the model display: its box, thresholds, special region and active time step.
 */
#include "WellFixture.h"

using namespace welltest;

namespace {

using Names = std::vector<std::string>;
// Results are compared in this order, so it must stay the order in which the wells object lists
// its wells.
const Names kAllWells = {"P1", "P2", "I1", "G1", "注水1"};

}  // namespace

class WellSelectionTest : public WellTest {
protected:
    WellSelectionTest() { EXPECT_TRUE(AddWells()); }
    bool Conditions(Texts prop) { return Run("ktCommandWellGroupSCSet", {{"WellObjID", "W"}}, prop); }
    // Switches every condition off and shows only the wells that pass.
    void Reset() {
        // Clears the switches but leaves the value lists as the last command set them, so a case
        // has to give its own values. A failing ASSERT here leaves this function and not the
        // calling test.
        ASSERT_TRUE(Conditions({{"DisplayAllWells", "false"}, {"EnableSCResultType", "false"},
                                {"EnableWellStatusSC", "false"}, {"EnableWellTypeSC", "false"},
                                {"EnableWellNameSC", "false"}}));
    }
};

TEST_F(WellSelectionTest, AllWellsUntilConditionsApply) {
    EXPECT_EQ(Selected(), kAllWells);
    Reset();
    EXPECT_EQ(Selected(), kAllWells);  // no condition switched on
    ASSERT_TRUE(Conditions({{"WellTypeSC", "{1,3}"}, {"EnableWellTypeSC", "true"}}));
    EXPECT_EQ(Selected(), Names({"P1", "P2", "I1", "注水1"}));
    // Showing all wells wins over the conditions.
    ASSERT_TRUE(Conditions({{"DisplayAllWells", "true"}}));
    EXPECT_EQ(Selected(), kAllWells);
}

TEST_F(WellSelectionTest, StatusTypeAndTheirCombination) {
    struct Case {
        Texts prop;
        Names selected;
    } cases[] = {
        {{{"EnableWellStatusSC", "true"}, {"WellStatusSC", "{}"}}, {}},
        {{{"EnableWellStatusSC", "true"}, {"WellStatusSC", "{0}"}}, {"P2"}},
        {{{"EnableWellStatusSC", "true"}, {"WellStatusSC", "{1,7}"}}, {"P1", "I1", "G1", "注水1"}},
        {{{"EnableWellTypeSC", "true"}, {"WellTypeSC", "{2}"}}, {"G1"}},
        {{{"EnableWellTypeSC", "true"}, {"WellTypeSC", "{3,1}"}, {"EnableWellStatusSC", "true"},
          {"WellStatusSC", "{1}"}},
         {"P1", "I1", "注水1"}},
        // A condition's values without its switch change nothing.
        {{{"WellTypeSC", "{2}"}, {"WellStatusSC", "{}"}}, kAllWells},
    };
    // An enabled but empty list lets no well pass. Types {3,1} pass P1, P2, I1 and 注水1, in the
    // wells' order and not the list's; status {1} then takes out P2.
    for (const Case& c : cases) {
        Reset();
        ASSERT_TRUE(Conditions(c.prop));
        EXPECT_EQ(Selected(), c.selected);
    }
}

TEST_F(WellSelectionTest, CellSelectionThroughPerforatedCells) {
    // P1 at positions 0 and 6, P2 at 10 (and an inactive cell), I1 at 2,
    // G1 without perforations, 注水1 at 4.
    bool region[11] = {};
    region[2] = true;
    ASSERT_TRUE(group->SetUserSpecialRegion(region, 11));
    ASSERT_TRUE(Run("ktCommandModelGroupObjSet", {{"ModelGroupObjID", "G"}}, {{"IJKExtents", "{1,2,0,1,1,1}"}}));
    struct Case {
        const char* kind;
        Names selected;
    } cases[] = {
        {"0", {"P1", "P2", "I1", "注水1"}},
        {"1", {"P1", "P2", "I1", "注水1"}},  // extents not enabled: the region of interest is every cell
        {"2", {"P1", "P2"}},                 // positions 6, 7, 9, 10
        {"3", {"I1"}},
        {"7", {}},                           // no such selection result
    };
    // One perforated cell inside is enough: P1 has cells at 0 and 6, and for kind 2 it passes
    // through 6 alone. G1 has no perforated cell, so it fails even for kind 0. Kind 3 uses the
    // region set above, whose single cell is I1's.
    for (const Case& c : cases) {
        Reset();
        ASSERT_TRUE(Conditions({{"EnableSCResultType", "true"}, {"SCResultType", c.kind}}));
        EXPECT_EQ(Selected(), c.selected) << c.kind;
    }
    EXPECT_EQ(Settings()["selection"]["scResultType"], 7);  // passed unchanged

    // The region of interest follows the display's box and thresholds.
    ASSERT_TRUE(Conditions({{"SCResultType", "1"}}));
    ASSERT_TRUE(Run("ktCommandModelGroupObjSet", {{"ModelGroupObjID", "G"}}, {{"EnableExtents", "true"}}));
    EXPECT_EQ(Selected(), Names({"P1", "P2"}));
    ASSERT_TRUE(Run("ktCommandThresholdSet",
                    {{"ModelGroupObjID", "G"}, {"PropertyName", "PORO"}, {"PropertyType", "静态属性"}},
                    {{"AddThreshold", ""}, {"SetThreshold", "{0.05,0.165}"}}));
    ASSERT_TRUE(Run("ktCommandModelGroupObjSet", {{"ModelGroupObjID", "G"}}, {{"EnableThreshold", "true"}}));
    // P2's cell at position 10 fails the range; P1 stays through position 6, as its other cell is
    // outside the box.
    EXPECT_EQ(Selected(), Names({"P1"}));
}

TEST_F(WellSelectionTest, NameConditionPatternsMatchNamesAndNicknames) {
    ASSERT_TRUE(Run("ktCommandSingleWellProfileSet", {{"WellObjID", "W"}, {"WellName", "{G1}"}},
                    {{"WellNickName", "{GasA}"}}));
    struct Case {
        const char* condition;
        Names selected;
    } cases[] = {
        {"P*", {"P1", "P2"}},
        {"{I1,G?}", {"I1", "G1"}},
        {"P1; 注水1", {"P1", "注水1"}},
        {"注?1", {"注水1"}},  // "?" is one character, whatever its byte length
        {"?1", {"P1", "I1", "G1"}},
        {"p*", {}},           // case-sensitive
        {"P", {}},            // whole names only
        {"Gas*", {"G1"}},     // the nickname counts too
        {"*", kAllWells},
        {"", {}},
        {"{}", {}},
        {"P.*|I1", {}},       // no regular expression syntax
    };
    // Lists are split at commas or semicolons, and the blank in "P1; 注水1" is dropped. "?1" leaves
    // out 注水1 because two characters stand before its 1.
    for (const Case& c : cases) {
        Reset();
        ASSERT_TRUE(Conditions({{"EnableWellNameSC", "true"}, {"WellNameSC", c.condition}}));
        EXPECT_EQ(Selected(), c.selected) << c.condition;
    }
    Reset();
    ASSERT_TRUE(Conditions({{"EnableWellNameSC", "true"}, {"WellNameSC", "*2;I*"}, {"EnableWellTypeSC", "true"},
                            {"WellTypeSC", "{1}"}}));
    EXPECT_EQ(Selected(), Names({"P2"}));
    EXPECT_EQ(Settings()["selection"]["wellNamePatterns"], nlohmann::json({"*2", "I*"}));
}

TEST_F(WellSelectionTest, TheWellsAreThoseOfTheActiveTimeStep) {
    Reset();
    ASSERT_TRUE(Conditions({{"EnableWellTypeSC", "true"}, {"WellTypeSC", "{3}"}}));
    EXPECT_EQ(Settings()["timeStep"], 1);
    EXPECT_EQ(Selected(), Names({"I1", "注水1"}));
    // The conditions stay in force across the move; they are applied to the two wells of the new
    // step instead of the five of step 1.
    ASSERT_TRUE(Run("ktCommandModelGroupObjSet", {{"ModelGroupObjID", "G"}}, {{"GotoEnd", ""}}));
    EXPECT_EQ(Settings()["timeStep"], 2);
    EXPECT_EQ(Wells()->GetWells().size(), 2u);
    EXPECT_EQ(Selected(), Names({"I1"}));
}

TEST_F(WellSelectionTest, UndecodableArraysFailTheCommand) {
    ClearMessages();
    // Pairs are applied in turn up to the one that cannot be decoded. The type switch before it
    // stays on, while "DisplayAllWells" after it is not reached and keeps its value true.
    EXPECT_FALSE(Conditions({{"EnableWellTypeSC", "true"}, {"WellTypeSC", "{1,x}"}, {"DisplayAllWells", "false"}}));
    // The fixed text, then the command, the pair and the element.
    EXPECT_EQ(DefaultErrors().size(), 2u);
    nlohmann::json selection = Settings()["selection"];
    EXPECT_EQ(selection["wellTypeEnabled"], true);
    EXPECT_EQ(selection["displayAllWells"], true);
}
