/*
 * Sends property pairs to ktCommandModelGroupObjSet and checks the model group shown in View1: its
 * extents, time animation, threshold switch and active property manager. Pairs are applied in list
 * order, so a later pair works on what an earlier one left. Unknown names are skipped, while an
 * array that is too short or cannot be decoded stops the command and keeps what was already
 * applied. The argument of SmallBox sets how many dated steps the animation has.
 */
#include <nlohmann/json.hpp>

#include "ModelGroupFixture.h"

using namespace mgtest;

namespace {

// A snapshot of what the object writes as its state. Comparing two of them finds a change without
// naming each property.
nlohmann::json StateOf(const CVisObject* object) {
    nlohmann::json state;
    object->WriteState(state);
    return state;
}

}  // namespace

TEST_F(ModelGroupTest, IJKExtentsAreReorderedIntoTheRecordAndExtraElementsIgnored) {
    CModelGroupObj* group = Show("M", SmallBox(0), "G");
    struct Case {
        const char* value;
        IJKExtents expected;
    } cases[] = {
        {"{1,10,2,20,3,30}", {1, 2, 3, 10, 20, 30}},
        {"{0,0,0,0,0,0}", {0, 0, 0, 0, 0, 0}},
        {"{1,10,2,20,3,30,99}", {1, 2, 3, 10, 20, 30}},
    };
    // The value lists from and to axis by axis, the record holds the three froms and then the
    // three tos: {1,10,2,20,3,30} becomes 1,2,3 and 10,20,30. The grid is just 3 x 2 x 2, so these
    // numbers also show that the extents are stored without being clamped to it.
    for (const Case& c : cases) {
        ASSERT_TRUE(Run("ktCommandModelGroupObjSet", {{"ModelGroupObjID", "G"}}, {{"IJKExtents", c.value}}));
        const IJKExtents& e = group->GetIJKExtents();
        EXPECT_EQ(std::vector<int>({e.iFrom, e.jFrom, e.kFrom, e.iTo, e.jTo, e.kTo}),
                  std::vector<int>({c.expected.iFrom, c.expected.jFrom, c.expected.kFrom, c.expected.iTo,
                                    c.expected.jTo, c.expected.kTo}))
            << c.value;
    }
    EXPECT_TRUE(group->IsIJKExtentsSet());
    EXPECT_TRUE(Run("ktCommandModelGroupObjSet", {{"ModelGroupObjID", "G"}}, {{"EnableExtents", "true"}}));
    EXPECT_TRUE(group->IsExtentsEnabled());
    // Only the exact text "true" switches on. "True" is not ignored but switches the extents off.
    EXPECT_TRUE(Run("ktCommandModelGroupObjSet", {{"ModelGroupObjID", "G"}}, {{"EnableExtents", "True"}}));
    EXPECT_FALSE(group->IsExtentsEnabled());
}

TEST_F(ModelGroupTest, ActiveTimePicksTheStepOfTheDateOrTheLatestEarlierOne) {
    CModelGroupObj* group = Show("M", SmallBox(4), "G");  // steps 1..4 dated 2020-01-01 .. 2020-04-01
    EXPECT_EQ(group->GetActiveTimeStep(), 1);  // the first step until one is chosen
    struct Case {
        const char* date;
        int step;
    } cases[] = {
        {"{2020,3,1}", 3},  {"{2020,3,31}", 3},   {"{2020,4,1}", 4}, {"{2020,2,1,7}", 2},
        {"{2019,12,31}", 1}, {"{2030,1,1}", 4}, {"{2020,1,1}", 1},
    };
    // 2020-03-31 is still step 3, because step 4 starts on 2020-04-01. A date before the first
    // step gives step 1, and a fourth element, the 7 in {2020,2,1,7}, is ignored.
    for (const Case& c : cases) {
        ASSERT_TRUE(Run("ktCommandModelGroupObjSet", {{"ModelGroupObjID", "G"}}, {{"ActiveTime", c.date}}));
        EXPECT_EQ(group->GetActiveTimeStep(), c.step) << c.date;
    }
    ASSERT_TRUE(Run("ktCommandModelGroupObjSet", {{"ModelGroupObjID", "G"}}, {{"ActiveTime", "{2020,2,15}"}}));
    // The animation takes the date of the step it found, not the 15th that was asked for.
    EXPECT_EQ(group->GetTimeAnimate().GetActiveTime().ToString(), "2020/02/01");
}

TEST_F(ModelGroupTest, AnimationJumpsAndStepsWithDirectionAndCycling) {
    CModelGroupObj* group = Show("M", SmallBox(4), "G");
    // Jumps read no value; the last one wins.
    ASSERT_TRUE(Run("ktCommandModelGroupObjSet", {{"ModelGroupObjID", "G"}}, {{"GotoEnd", ""}, {"GotoStart", "x"}}));
    EXPECT_EQ(group->GetActiveTimeStep(), 1);
    ASSERT_TRUE(Run("ktCommandModelGroupObjSet", {{"ModelGroupObjID", "G"}}, {{"GotoEnd", "whatever"}}));
    EXPECT_EQ(group->GetActiveTimeStep(), 4);
    // Returns to step 1, where the table below starts.
    ASSERT_TRUE(Run("ktCommandModelGroupObjSet", {{"ModelGroupObjID", "G"}}, {{"GotoStart", ""}}));

    // Each row runs after the previous one, from step 1.
    struct Case {
        const char* name;
        const char* value;
        int step;
    } steps[] = {
        {"StepInto", "true", 2},   {"StepInto", "false", 1}, {"StepInto", "false", 1},  // stops at the start
        {"CycleOn", "true", 1},    {"StepInto", "false", 4}, {"StepInto", "true", 1},   // wraps
        {"ReverseOn", "true", 1},  {"StepInto", "true", 4},  {"StepInto", "true", 3},
        {"StepInto", "TRUE", 4},   // not "true": one step against the (reversed) direction
        {"CycleOn", "yes", 4},     {"StepInto", "false", 4},                            // stops at the end
        {"ReverseOn", "false", 4}, {"StepInto", "true", 4},  {"StepInto", "false", 3},
    };
    // State carries over, so the rows cannot be reordered. With cycling on, a step back from 1
    // wraps to 4 and a step forward from 4 wraps to 1. Once reversed, "true" goes 1, 4, 3, and
    // "TRUE" counts as false and returns to 4. "yes" turns cycling off, so the next step, forward
    // from 4, stays there. The switches themselves never move the step.
    for (const Case& c : steps) {
        ASSERT_TRUE(Run("ktCommandModelGroupObjSet", {{"ModelGroupObjID", "G"}}, {{c.name, c.value}}));
        EXPECT_EQ(group->GetActiveTimeStep(), c.step) << c.name << " " << c.value;
    }

    // Both pairs are applied in turn, so the second value remains.
    ASSERT_TRUE(Run("ktCommandModelGroupObjSet", {{"ModelGroupObjID", "G"}}, {{"Delay", "5"}, {"Delay", "250"}}));
    EXPECT_EQ(group->GetTimeAnimate().GetDelay(), 250);
    ASSERT_TRUE(Run("ktCommandModelGroupObjSet", {{"ModelGroupObjID", "G"}}, {{"Delay", "abc"}}));
    // Text that is not a number reads as 0 and replaces the 250; it does not keep the old delay.
    EXPECT_EQ(group->GetTimeAnimate().GetDelay(), 0);
}

TEST_F(ModelGroupTest, ListsThatApplyNothingChangeNothing) {
    CModelGroupObj* group = Show("M", SmallBox(3), "G");
    const nlohmann::json before = StateOf(group);
    // Names must match exactly. These lists hold nothing, an unknown name, names with a lower-case
    // first letter, one with a space and one with an extra s.
    for (Texts props : {Texts{}, Texts{{"TimeLoopOn", "true"}}, Texts{{"timeLoopOn", "1"}, {"activeTime", "{2020,3,1}"}},
                        Texts{{"Goto End", ""}, {"EnableThresholds", "true"}}}) {
        EXPECT_TRUE(Run("ktCommandModelGroupObjSet", {{"ModelGroupObjID", "G"}}, props));
        EXPECT_EQ(StateOf(group), before);
    }
    // Skipped names are not reported either.
    EXPECT_TRUE(DefaultErrors().empty());
}

TEST_F(ModelGroupTest, ThresholdingAsAWholeAndStaticModels) {
    CModelGroupObj* group = Show("M", SmallBox(0), "G");
    ASSERT_TRUE(Run("ktCommandModelGroupObjSet", {{"ModelGroupObjID", "G"}}, {{"EnableThreshold", "true"}}));
    EXPECT_TRUE(group->GetThresholds().IsThresholdEnabled());
    ASSERT_TRUE(Run("ktCommandModelGroupObjSet", {{"ModelGroupObjID", "G"}}, {{"EnableThreshold", "false"}}));
    EXPECT_FALSE(group->GetThresholds().IsThresholdEnabled());

    // Without recurrent steps the animation has no step to move to.
    EXPECT_TRUE(Run("ktCommandModelGroupObjSet", {{"ModelGroupObjID", "G"}},
                    {{"ActiveTime", "{2020,2,1}"}, {"GotoEnd", ""}, {"StepInto", "true"}}));
    // -1 stands for no step. The command still succeeds, although none of its three pairs could
    // move anything.
    EXPECT_EQ(group->GetActiveTimeStep(), -1);
    EXPECT_EQ(group->GetTimeAnimate().GetActiveIndex(), -1);
}

TEST_F(ModelGroupTest, AnotherPropertyManagerKeepsTheAnimationDate) {
    CModelGroupObj* group = Show("M", SmallBox(4), "G");
    // A second manager with steps 10 (2020-02-01) and 20 (2020-03-15).
    AUptr<ktModel> model = store.Find("M");
    AUptr<ktPropertyManager> second(new ktPropertyManager("M_PROP2", model->GetGrid()));
    AUptr<ktWellManager> secondWells(new ktWellManager("M_WELL2", model->GetGrid()));
    for (auto step : {std::make_pair(10, ktTime(2020, 2, 1)), std::make_pair(20, ktTime(2020, 3, 15))}) {
        AUptr<ktPropertyCollection> c(new ktPropertyCollection(step.first, step.second));
        // One value per active cell: 3 x 2 x 2 is 12, less the inactive one.
        c->AddProperty(MakeFloatProperty("PRESSURE", std::vector<float>(11, 1.0f * step.first), step.first));
        second->AddPropertyCollection(c);
    }
    // Becomes index 1. The well manager is added along with it, so that switching the property
    // manager switches the wells too.
    model->AddPropertyManager(second, secondWells);

    // The date picks step 3 in the first manager, and the switch then carries 2020-03-01 over. The
    // second manager has 2020-02-01 and 2020-03-15, and the latest not after that date is step 10.
    ASSERT_TRUE(Run("ktCommandModelGroupObjSet", {{"ModelGroupObjID", "G"}},
                    {{"ActiveTime", "{2020,3,1}"}, {"ActivePropertyManagerIndex", "1"}}));
    EXPECT_EQ(group->GetActivePropertyManagerIndex(), 1);
    EXPECT_EQ(group->GetActivePropertyManager(), second);
    EXPECT_EQ(group->GetWellManager(), secondWells);
    EXPECT_EQ(group->GetActiveTimeStep(), 10);

    // Indices the model does not have keep the manager.
    for (const char* index : {"2", "-1", "x"}) {
        ASSERT_TRUE(Run("ktCommandModelGroupObjSet", {{"ModelGroupObjID", "G"}},
                        {{"ActivePropertyManagerIndex", index}}));
        // "x" reads as 0, which is a valid index and selects the first manager. 2 and -1 are out
        // of range and leave index 1 active.
        EXPECT_EQ(group->GetActivePropertyManagerIndex(), std::string(index) == "x" ? 0 : 1) << index;
        // Goes back to index 1, which the next round and the last command below start from.
        ASSERT_TRUE(Run("ktCommandModelGroupObjSet", {{"ModelGroupObjID", "G"}},
                        {{"ActivePropertyManagerIndex", "1"}}));
    }
    // GotoEnd still acts on the second manager and reaches its step 20. With the pairs swapped, it
    // would end on step 4 of the first one.
    ASSERT_TRUE(Run("ktCommandModelGroupObjSet", {{"ModelGroupObjID", "G"}},
                    {{"GotoEnd", ""}, {"ActivePropertyManagerIndex", "0"}}));
    EXPECT_EQ(group->GetActiveTimeStep(), 3);  // 2020-03-15 in the first manager's steps
}

TEST_F(ModelGroupTest, FailuresAreLoggedThroughTheDefaultLogger) {
    CModelGroupObj* group = Show("M", SmallBox(3), "G");
    // An object that exists but is not a model group, so Slice1 must be refused just like the
    // unknown name.
    ASSERT_NE(group->AddIJKSlice("Slice1"), 0);

    EXPECT_FALSE(Run("ktCommandModelGroupObjSet", {}, {{"EnableExtents", "true"}}));
    EXPECT_EQ(DefaultErrors(),
              std::vector<std::string>{"获取命令ktCommandModelGroupObjSet的ID参数 ModelGroupObjID 失败"});
    for (const char* name : {"Nope", "Slice1"}) {
        ClearMessages();
        EXPECT_FALSE(Run("ktCommandModelGroupObjSet", {{"ModelGroupObjID", name}}, {{"EnableExtents", "true"}}));
        EXPECT_EQ(DefaultErrors(), std::vector<std::string>{std::string("不能找到对象 ") + name});
    }
    // None of the refused commands got as far as applying its pair.
    EXPECT_FALSE(group->IsExtentsEnabled());
    EXPECT_TRUE(ViewerErrors().empty());
}

TEST_F(ModelGroupTest, ShortOrUndecodableArraysStopTheCommand) {
    CModelGroupObj* group = Show("M", SmallBox(3), "G");
    struct Case {
        const char* pair;
        const char* value;
        const char* error;  // null: the framework's decoding failure
    } cases[] = {
        {"IJKExtents", "{1,2,3,4,5}", "命令ktCommandModelGroupObjSet的参数 IJKExtents 元素个数不足"},
        {"IJKExtents", "{}", "命令ktCommandModelGroupObjSet的参数 IJKExtents 元素个数不足"},
        {"ActiveTime", "{2020,3}", "命令ktCommandModelGroupObjSet的参数 ActiveTime 元素个数不足"},
        {"ActiveTime", "2020", "命令ktCommandModelGroupObjSet的参数 ActiveTime 元素个数不足"},
        {"IJKExtents", "{1,x,2,3,4,5}", nullptr},
        {"ActiveTime", "{2020,3.5,1}", nullptr},
    };
    // A value without braces, 2020, counts as a list of one element. A list with x or 3.5 in it
    // has enough elements but cannot be decoded to integers.
    for (const Case& c : cases) {
        // Undoes the previous round. Without this, extents left enabled would satisfy the check
        // below even if the command had applied nothing.
        group->EnableExtents(false);
        group->GetTimeAnimate().GotoStart();
        ClearMessages();
        // The failing pair stands between two valid ones, so the checks can tell what ran before
        // it from what would have run after it.
        EXPECT_FALSE(Run("ktCommandModelGroupObjSet", {{"ModelGroupObjID", "G"}},
                         {{"EnableExtents", "true"}, {c.pair, c.value}, {"GotoEnd", ""}}))
            << c.value;
        EXPECT_TRUE(group->IsExtentsEnabled()) << c.value;  // applied before the failing pair
        EXPECT_EQ(group->GetActiveTimeStep(), 1) << c.value;  // not applied after it
        // A rejected array is not stored in part: even with five usable numbers the extents stay
        // unset.
        EXPECT_FALSE(group->IsIJKExtentsSet()) << c.value;
        // The framework's failure: its fixed text, then which pair and element.
        ASSERT_EQ(DefaultErrors().size(), c.error ? 1u : 2u) << c.value;
        if (c.error) {
            EXPECT_EQ(DefaultErrors()[0], c.error);
        } else {
            EXPECT_EQ(DefaultErrors()[0], "下标越界");
            // Position 0 means that the message starts with this text; what follows the pair's
            // name is not compared.
            EXPECT_EQ(DefaultErrors()[1].find(std::string("命令ktCommandModelGroupObjSet: 参数 ") + c.pair), 0u);
        }
    }
}
