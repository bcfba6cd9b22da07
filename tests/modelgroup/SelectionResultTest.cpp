// The four selection results of a model-group object, cell by cell, as the
// commands' settings make them. Positions: see ModelGroupFixture.h.
#include <nlohmann/json.hpp>

#include "ModelGroupFixture.h"

using namespace mgtest;

namespace {

// Property types are named to the commands by these texts. A static property has one set of
// values, found under nNullTimeStep; a recurrent one has a set for each time step.
const char* const kStatic = "静态属性";
const char* const kRecurrent = "动态属性";

}  // namespace

// Shows one 11-cell model with three recurrent steps as "G" before the test body runs. The helpers
// address that object by its name, and the tests read the outcome from `group` directly.
class SelectionTest : public ModelGroupTest {
protected:
    // True means only that the command was built and ran; what it changed has to be read back from
    // `group`.
    bool Set(Texts prop) { return Run("ktCommandModelGroupObjSet", {{"ModelGroupObjID", "G"}}, prop); }
    // The three identification values pick the threshold and `prop` edits it. The first call for a
    // name and type needs AddThreshold ahead of its other pairs, because those pairs do not create
    // a threshold.
    bool Threshold(const char* name, const char* type, Texts prop) {
        return Run("ktCommandThresholdSet",
                   {{"ModelGroupObjID", "G"}, {"PropertyName", name}, {"PropertyType", type}}, prop);
    }
    // Result kind 1 is the region of interest, the cells left after the enabled cuts. Flags copies
    // them, so a vector taken earlier does not change when the result is recomputed.
    std::vector<bool> ROI() { return Flags(group, 1); }
    // The initialiser runs after the base constructor has made the store and the host, both of
    // which Show needs.
    CModelGroupObj* group = Show("M", SmallBox(3), "G");
};

TEST_F(SelectionTest, AllCellsAndTheIJKBox) {
    const std::vector<bool> all(11, true);
    EXPECT_EQ(Flags(group, 0), all);
    EXPECT_EQ(Flags(group, 2), all);  // no box yet
    EXPECT_EQ(ROI(), all);
    // The user region starts empty, while the other three results start with every cell selected.
    EXPECT_EQ(Flags(group, 3), std::vector<bool>(11, false));
    // Kinds run from 0 to 3. The pointer is checked directly because Flags would turn a null
    // result into an empty vector.
    EXPECT_EQ(group->GetSCResult(4), nullptr);
    EXPECT_EQ(group->GetSCResult(-1), nullptr);

    struct Case {
        const char* box;  // I from, I to, J from, J to, K from, K to (0-based, inclusive)
        std::vector<bool> selected;
    } cases[] = {
        {"{1,2,0,1,1,1}", Positions({6, 7, 9, 10})},           // k = 1, i >= 1
        {"{2,1,1,0,1,1}", Positions({6, 7, 9, 10})},           // ends in either order
        {"{0,0,0,0,0,0}", Positions({})},                      // natural 0 is inactive
        {"{0,2,1,1,0,0}", Positions({2, 3, 4})},               // k = 0, j = 1
        {"{0,9,0,9,0,9}", all},
        {"{5,9,0,9,0,9}", Positions({})},
    };
    // Each pass ends with extents disabled again, which the check of the uncut region in the next
    // pass relies on.
    for (const Case& c : cases) {
        ASSERT_TRUE(Set({{"IJKExtents", c.box}}));
        EXPECT_EQ(Flags(group, 2), c.selected) << c.box;
        // The display is cut to the box only while extents are enabled.
        EXPECT_EQ(ROI(), all) << c.box;
        ASSERT_TRUE(Set({{"EnableExtents", "true"}}));
        EXPECT_EQ(ROI(), c.selected) << c.box;
        ASSERT_TRUE(Set({{"EnableExtents", "false"}}));
        EXPECT_EQ(Flags(group, 0), all);
    }
}

TEST_F(SelectionTest, ThresholdsCutTheRegionOfInterest) {
    // PORO is 0.1 + 0.01 p.
    ASSERT_TRUE(Threshold("PORO", kStatic, {{"AddThreshold", ""}, {"SetThreshold", "{0.125,0.155}"}}));
    // The threshold is stored and enabled by itself, but it cuts nothing until the object's own
    // EnableThreshold is on.
    EXPECT_EQ(ROI(), std::vector<bool>(11, true));  // thresholding is off
    ASSERT_TRUE(Set({{"EnableThreshold", "true"}}));
    // 0.125 <= 0.1 + 0.01 p <= 0.155 holds for p = 3, 4 and 5 (0.13, 0.14, 0.15). The limits lie
    // between cell values, so float rounding cannot move a cell across them.
    EXPECT_EQ(ROI(), Positions({3, 4, 5}));
    ASSERT_TRUE(Threshold("PORO", kStatic, {{"SetThreshold", "{0.155,0.125}"}}));
    // Reversed ends describe the same range.
    EXPECT_EQ(ROI(), Positions({3, 4, 5}));
    ASSERT_TRUE(Threshold("PORO", kStatic, {{"ExclusiveThreshold", "true"}}));
    // Exclusive keeps the cells outside the range: the other 8 of the 11.
    EXPECT_EQ(ROI(), Positions({0, 1, 2, 6, 7, 8, 9, 10}));
    ASSERT_TRUE(Threshold("PORO", kStatic, {{"ExclusiveThreshold", "false"}, {"SetThreshold", "{0.05,0.5}"}}));
    EXPECT_EQ(ROI(), std::vector<bool>(11, true));

    // A second threshold: a cell must pass both. SATNUM (integers) is k + 1;
    // both ends of a range are included.
    ASSERT_TRUE(Threshold("SATNUM", kStatic, {{"AddThreshold", ""}, {"SetThreshold", "{2,2}"}}));
    // SATNUM is 2 where k = 1, which is natural 6 to 11 and so positions 5 to 10. PORO still has
    // the wide range and removes nothing.
    EXPECT_EQ(ROI(), Positions({5, 6, 7, 8, 9, 10}));
    ASSERT_TRUE(Threshold("PORO", kStatic, {{"SetThreshold", "{0.1,0.165}"}}));
    // PORO up to 0.165 passes positions 0 to 6; of those, SATNUM passes only 5 and 6.
    EXPECT_EQ(ROI(), Positions({5, 6}));
    // Combined with the box.
    ASSERT_TRUE(Set({{"IJKExtents", "{1,2,0,1,1,1}"}, {"EnableExtents", "true"}}));
    // The box holds 6, 7, 9 and 10, so position 6 is the only cell that passes both thresholds and
    // the box.
    EXPECT_EQ(ROI(), Positions({6}));
    ASSERT_TRUE(Set({{"EnableExtents", "false"}}));

    // A disabled threshold, or one whose property the model lacks, cuts nothing.
    ASSERT_TRUE(Threshold("PORO", kStatic, {{"EnableThreshold", "false"}}));
    EXPECT_EQ(ROI(), Positions({5, 6, 7, 8, 9, 10}));
    // The range {0,0} matches no PORO value, so if either of these two thresholds were applied the
    // region would become empty. The second has a known name but the wrong type, which also counts
    // as a property the model lacks.
    ASSERT_TRUE(Threshold("NOSUCH", kStatic, {{"AddThreshold", ""}, {"SetThreshold", "{0,0}"}}));
    ASSERT_TRUE(Threshold("PORO", kRecurrent, {{"AddThreshold", ""}, {"SetThreshold", "{0,0}"}}));
    EXPECT_EQ(ROI(), Positions({5, 6, 7, 8, 9, 10}));
    ASSERT_TRUE(Threshold("SATNUM", kStatic, {{"RemoveThreshold", ""}}));
    EXPECT_EQ(ROI(), std::vector<bool>(11, true));
    ASSERT_TRUE(Set({{"EnableThreshold", "false"}}));
    // EnableThreshold exists twice: on the object for thresholding as a whole, and on a single
    // threshold. With the object's switch off, turning PORO on changes nothing, although its range
    // would cut positions 7 to 10.
    ASSERT_TRUE(Threshold("PORO", kStatic, {{"EnableThreshold", "true"}}));
    EXPECT_EQ(ROI(), std::vector<bool>(11, true));
}

// Without SetThreshold the range is the property's own minimum to maximum, here 0.10 to 0.20.
// Every cell lies inside it, so the inclusive threshold keeps all cells and the exclusive one
// keeps none.
TEST_F(SelectionTest, ARangeNotSetFollowsTheValues) {
    ASSERT_TRUE(Set({{"EnableThreshold", "true"}}));
    ASSERT_TRUE(Threshold("PORO", kStatic, {{"AddThreshold", ""}}));
    EXPECT_EQ(ROI(), std::vector<bool>(11, true));
    ASSERT_TRUE(Threshold("PORO", kStatic, {{"ExclusiveThreshold", "true"}}));
    EXPECT_EQ(ROI(), std::vector<bool>(11, false));
}

// Traced: 2020-02-01 is step 2 with values 200 to 210, so 203.5 to 206.5 keeps p = 4, 5 and 6.
// StepInto moves to step 3 (300 to 310), where that range matches nothing and 309.5 to 400 keeps p
// = 10. GotoStart returns to 100 to 110, again outside the range.
TEST_F(SelectionTest, RecurrentThresholdsUseTheActiveTimeStep) {
    // PRESSURE is 100 s + p at step s.
    ASSERT_TRUE(Set({{"EnableThreshold", "true"}, {"ActiveTime", "{2020,2,1}"}}));
    ASSERT_TRUE(Threshold("PRESSURE", kRecurrent, {{"AddThreshold", ""}, {"SetThreshold", "{203.5,206.5}"}}));
    EXPECT_EQ(ROI(), Positions({4, 5, 6}));
    ASSERT_TRUE(Set({{"StepInto", "true"}}));
    EXPECT_EQ(ROI(), Positions({}));
    ASSERT_TRUE(Threshold("PRESSURE", kRecurrent, {{"SetThreshold", "{309.5,400}"}}));
    EXPECT_EQ(ROI(), Positions({10}));
    ASSERT_TRUE(Set({{"GotoStart", ""}}));
    EXPECT_EQ(ROI(), Positions({}));
}

TEST_F(SelectionTest, ValuesChangedInPlaceCountOnceUpdateDataIsCalled) {
    ASSERT_TRUE(Set({{"EnableThreshold", "true"}}));
    ASSERT_TRUE(Threshold("PORO", kStatic, {{"AddThreshold", ""}, {"SetThreshold", "{0.125,0.155}"}}));
    // PORO is made the active property so that GetActiveRange below has values to follow.
    ASSERT_TRUE(Run("ktCommandSelectProperty", {{"ModelGroupObjID", "G"}},
                    {{"ActivePropName", "PORO"}, {"ActivePropType", kStatic}}));
    // The result and its flag array are remembered here to prove at the end that recomputing
    // replaced neither.
    ktSCResult* roi = group->GetSCResult(1);
    bool* const storage = roi->GetData();
    EXPECT_EQ(ROI(), Positions({3, 4, 5}));

    // The calculator writes property values in place, then tells the display.
    AUptr<ktProperty> poro = store.Find("M")->GetPropertyManager(0)->FindProperty("PORO", ktProperty::nNullTimeStep);
    float* values = poro->GetData().as<float>();
    // 0.14 brings position 0 into the threshold range. 0.9 leaves position 10 outside it but
    // raises the property's maximum, so flags and value ranges are tested apart.
    values[0] = 0.14f;
    values[10] = 0.9f;
    EXPECT_EQ(ROI(), Positions({3, 4, 5}));  // not told yet
    group->UpdateData(1);
    EXPECT_EQ(ROI(), Positions({3, 4, 5}));  // well names only
    group->UpdateData(16);
    EXPECT_EQ(ROI(), Positions({0, 3, 4, 5}));
    EXPECT_FLOAT_EQ(group->GetSelection().GetActiveRange().max, 0.9f);
    EXPECT_FLOAT_EQ(group->GetSelection().GetThresholdRanges()[0].max, 0.9f);
    // Updates are counted separately for each flag value passed to UpdateData.
    EXPECT_EQ(group->GetUpdateCount(16), 1);
    EXPECT_EQ(group->GetUpdateCount(1), 1);

    // The flags stay in the same storage through every recomputation, so
    // arrays shared with the calculator stay valid.
    ASSERT_TRUE(Set({{"IJKExtents", "{0,0,0,0,0,0}"}, {"EnableExtents", "true"}}));
    EXPECT_EQ(group->GetSCResult(1), roi);
    EXPECT_EQ(roi->GetData(), storage);
    EXPECT_EQ(ROI(), Positions({}));
}

TEST_F(SelectionTest, ChangedValuesRecomputeOnlyWhatDependsOnThem) {
    // k = 0 with i <= 1 selects positions 0, 2 and 3, so the box result differs from the full one
    // and a wrong reset would show.
    ASSERT_TRUE(Set({{"IJKExtents", "{0,1,0,1,0,0}"}}));
    const std::vector<bool> box = Flags(group, 2);
    EXPECT_NE(box, std::vector<bool>(11, true));
    // GetSelection itself brings stale results up to date. Holding the reference lets the counter
    // be read later without causing the computation it is meant to detect.
    const CModelGroupSelection& selection = group->GetSelection();
    const int computed = selection.GetComputeCount();

    // Without thresholding no result depends on the values: a calculator
    // run over 10 million cells must not pay for a recomputation.
    group->UpdateData(16);
    EXPECT_EQ(Flags(group, 2), box);
    EXPECT_EQ(Flags(group, 0), std::vector<bool>(11, true));
    EXPECT_EQ(selection.GetComputeCount(), computed);
    group->GetSelection();  // the ranges do depend on the values
    EXPECT_EQ(selection.GetComputeCount(), computed + 1);

    ASSERT_TRUE(Set({{"EnableThreshold", "true"}}));
    ASSERT_TRUE(Threshold("PORO", kStatic, {{"AddThreshold", ""}, {"SetThreshold", "{0.0,0.105}"}}));
    EXPECT_EQ(ROI(), Positions({0}));
    AUptr<ktProperty> poro = store.Find("M")->GetPropertyManager(0)->FindProperty("PORO", ktProperty::nNullTimeStep);
    // 0.0 equals the lower limit, which is included, so position 1 joins position 0. With
    // thresholding on, the region does depend on the values and has to be recomputed.
    poro->GetData().as<float>()[1] = 0.0f;
    group->UpdateData(16);
    EXPECT_EQ(ROI(), Positions({0, 1}));
}

// The colours of a recurrent property span every step: that range is kept
// between pictures and found again when the values change in place (as the
// calculator changes them, then tells the display) or another property is
// shown.
TEST_F(SelectionTest, TheRangeOverEveryStepFollowsTheValues) {
    ASSERT_TRUE(Run("ktCommandSelectProperty", {{"ModelGroupObjID", "G"}},
                    {{"ActivePropName", "PRESSURE"}, {"ActivePropType", kRecurrent}}));
    ktValueRange range = group->AllStepsRange();
    ASSERT_TRUE(range.valid);
    EXPECT_FLOAT_EQ(range.min, 100.0f);  // step 1, position 0
    EXPECT_FLOAT_EQ(range.max, 310.0f);  // step 3, position 10
    AUptr<ktProperty> second = store.Find("M")->GetPropertyManager(0)->FindProperty("PRESSURE", 2);
    // Both new extremes go into step 2, which is not the step shown, so they can only be found by
    // a range that covers the other steps too.
    second->GetData().as<float>()[5] = 5000.0f;
    second->GetData().as<float>()[6] = -7.0f;
    EXPECT_FLOAT_EQ(group->AllStepsRange().max, 310.0f);  // not told yet
    group->UpdateData(16);
    range = group->AllStepsRange();
    EXPECT_FLOAT_EQ(range.min, -7.0f);
    EXPECT_FLOAT_EQ(range.max, 5000.0f);
    ASSERT_TRUE(Run("ktCommandSelectProperty", {{"ModelGroupObjID", "G"}},
                    {{"ActivePropName", "SWAT"}, {"ActivePropType", kRecurrent}}));
    range = group->AllStepsRange();
    EXPECT_FLOAT_EQ(range.min, 0.1f);
    EXPECT_FLOAT_EQ(range.max, 0.3f);
}

TEST_F(SelectionTest, TheUserSpecialRegionIsTheHosts) {
    std::vector<char> flags(11, 0);
    flags[2] = flags[7] = 1;
    bool region[11];
    // SetUserSpecialRegion takes a plain bool array with its length. The length must equal the
    // cell count, and a refused call leaves the region as it was.
    for (int p = 0; p < 11; ++p) region[p] = flags[static_cast<size_t>(p)] != 0;
    EXPECT_FALSE(group->SetUserSpecialRegion(region, 10));
    EXPECT_FALSE(group->SetUserSpecialRegion(nullptr, 11));
    EXPECT_EQ(Flags(group, 3), Positions({}));
    ASSERT_TRUE(group->SetUserSpecialRegion(region, 11));
    EXPECT_EQ(Flags(group, 3), Positions({2, 7}));
    // Other settings and changed values leave it alone.
    ASSERT_TRUE(Set({{"IJKExtents", "{0,0,0,0,0,0}"}, {"EnableExtents", "true"}, {"GotoEnd", ""}}));
    group->UpdateData(16);
    EXPECT_EQ(Flags(group, 3), Positions({2, 7}));
    group->ClearUserSpecialRegion();
    EXPECT_EQ(Flags(group, 3), Positions({}));
}

TEST_F(SelectionTest, StateJsonShowsTheSettingsAndResults) {
    // No step is dated 10 February, so the latest one before it becomes active: 2020-02-01, which
    // is index 1 counted from 0 and time step 2.
    ASSERT_TRUE(Set({{"ActiveTime", "{2020,2,10}"}, {"ReverseOn", "true"}, {"Delay", "40"},
                     {"IJKExtents", "{1,2,0,1,1,1}"}, {"EnableExtents", "true"}, {"EnableThreshold", "true"}}));
    ASSERT_TRUE(Threshold("PORO", kStatic, {{"AddThreshold", ""}, {"SetThreshold", "{0.165,0.5}"}}));
    ASSERT_TRUE(Threshold("NOSUCH", kStatic, {{"AddThreshold", ""}}));
    ASSERT_TRUE(Run("ktCommandSelectProperty", {{"ModelGroupObjID", "G"}},
                    {{"ActivePropName", "SWAT"}, {"ActivePropType", kRecurrent}}));
    group->UpdateData(16);

    nlohmann::json state;
    AVS3D::WriteState(state);
    const nlohmann::json& s = state["viewers"][0]["topObject"]["objectTree"]["children"][0]["settings"];
    EXPECT_EQ(s["ijkExtents"], nlohmann::json({1, 2, 0, 1, 1, 1}));
    EXPECT_EQ(s["ijkExtentsSet"], true);
    EXPECT_EQ(s["extentsEnabled"], true);
    EXPECT_EQ(s["updateData"]["16"], 1);
    EXPECT_EQ(s["timeAnimation"]["timeSteps"], 3);
    EXPECT_EQ(s["timeAnimation"]["activeIndex"], 1);
    EXPECT_EQ(s["timeAnimation"]["activeTimeStep"], 2);
    EXPECT_EQ(s["timeAnimation"]["activeTime"], "2020/02/01");
    EXPECT_EQ(s["timeAnimation"]["reverse"], true);
    EXPECT_EQ(s["timeAnimation"]["cycle"], false);
    EXPECT_EQ(s["timeAnimation"]["delay"], 40);
    EXPECT_EQ(s["activeProperty"]["name"], "SWAT");
    EXPECT_EQ(s["activeProperty"]["type"], kRecurrent);
    EXPECT_EQ(s["activeProperty"]["found"], true);
    // The range belongs to the active step only: SWAT is 0.1 s, so 0.2 at step 2.
    EXPECT_FLOAT_EQ(s["activeProperty"]["range"][0].get<float>(), 0.2f);
    EXPECT_EQ(s["threshold"]["enabled"], true);
    const nlohmann::json& poro = s["threshold"]["thresholds"][0];
    EXPECT_EQ(poro["name"], "PORO");
    EXPECT_EQ(poro["enabled"], true);
    EXPECT_EQ(poro["exclusive"], false);
    EXPECT_FLOAT_EQ(poro["range"][1].get<float>(), 0.5f);
    EXPECT_EQ(poro["found"], true);
    EXPECT_FLOAT_EQ(poro["valueRange"][0].get<float>(), 0.1f);
    const nlohmann::json& missing = s["threshold"]["thresholds"][1];
    // A threshold whose property is missing stays listed, but with no range set and no values to
    // take one from, both ranges are null.
    EXPECT_EQ(missing["found"], false);
    EXPECT_TRUE(missing["range"].is_null());
    EXPECT_TRUE(missing["valueRange"].is_null());
    EXPECT_EQ(s["selection"]["cells"], 11);
    EXPECT_EQ(s["selection"]["all"], 11);
    EXPECT_EQ(s["selection"]["ijkSelection"], 4);
    // PORO from 0.165 passes positions 7 to 10, and the box removes 8 because its i is 0.
    EXPECT_EQ(s["selection"]["modelROI"], 3);  // positions 7, 9, 10
    EXPECT_EQ(s["selection"]["userSpecialRegion"], 0);
}
