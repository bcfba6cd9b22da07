/*
 * Checks how wells are put on a model display through commands, and how later commands find that
 * wells object and change its display settings. A test runs a command on the fixture's model
 * display "G", then compares log messages, progress events and the object's state with what it
 * expects. Messages and events pile up in the recorders until a test clears them, so the order of
 * runs and clearing calls matters. Reports are split between the viewer's own logger and
 * progresser and the host's default ones, and the tests look at both.
 */
#include "WellFixture.h"

using namespace welltest;

namespace {

// The AUptr handed to AfxSetProgresser takes over the recorder, so callers use the returned raw
// pointer just to read the events and must not delete it.
RecordingProgresser* InstallViewerProgresser(IViewer* viewer) {
    auto* progresser = new RecordingProgresser;
    AfxSetProgresser(viewer, AUptr<CProgresser>(progresser));
    return progresser;
}

}  // namespace

TEST_F(WellTest, AddingWellsReportsProgressAndTheResult) {
    RecordingProgresser* viewerProgress = InstallViewerProgresser(host.Viewer());
    ASSERT_TRUE(AddWells("W1"));
    // Begin and end on the viewer's reporter, the step on the default one.
    EXPECT_EQ(viewerProgress->events, std::vector<std::string>({"begin:添加井到视图 开始", "end:添加井到视图 结束"}));
    EXPECT_EQ(host.progresser->events, std::vector<std::string>{"report:添加井到视图 进行中...:0"});
    EXPECT_EQ(viewerLoger->Infos(), std::vector<std::string>{"添加井对象 W1 到视图 成功"});
    CWellGroupObj* wells = Wells("W1");
    ASSERT_NE(wells, nullptr);
    EXPECT_EQ(wells->GetParent(), group);
    EXPECT_EQ(wells->GetKind(), "WellGroup");
    EXPECT_EQ(wells->GetModelGroupObj(), group);
    EXPECT_NE(dynamic_cast<IModelWell*>(wells->GetInterface("IModelWell")), nullptr);

    // A name the viewer already has: the engine refuses.
    EXPECT_FALSE(AddWells("W1"));
    // "G" is the name of the model display itself, so wells cannot take the name of another kind
    // of object in the viewer either.
    EXPECT_FALSE(AddWells("G"));
    EXPECT_EQ(ViewerErrors(), std::vector<std::string>({"添加井对象 W1 到视图 失败", "添加井对象 G 到视图 失败"}));
    EXPECT_TRUE(DefaultErrors().empty());
    // Deleting the model display takes the wells with it.
    group->Delete();
    EXPECT_EQ(Wells("W1"), nullptr);
}

TEST_F(WellTest, NoWellsForModelsWithoutRecurrentSteps) {
    CModelGroupObj* staticGroup = Show("S", mgtest::SmallBox(0), "Static");
    RecordingProgresser* viewerProgress = InstallViewerProgresser(host.Viewer());
    // The run opens and closes its progress report but stops before the step in between, and it
    // fails without a message in either logger.
    EXPECT_FALSE(Run("ktCommandAddWellSC", {{"ModelGroupObjID", "Static"}, {"WellObjID", "W"}}));
    EXPECT_EQ(viewerProgress->events, std::vector<std::string>({"begin:添加井到视图 开始", "end:添加井到视图 结束"}));
    EXPECT_TRUE(host.progresser->events.empty());
    EXPECT_TRUE(viewerLoger->messages.empty());
    EXPECT_TRUE(host.loger->messages.empty());
    EXPECT_TRUE(staticGroup->GetChildren().empty());
    EXPECT_EQ(staticGroup->AddWellObject("W"), 0);  // the engine refuses as well
}

TEST_F(WellTest, AddWellsIdentificationAndLookupFailures) {
    RecordingProgresser* viewerProgress = InstallViewerProgresser(host.Viewer());
    struct Case {
        Texts id;
        std::string error;
        bool progress;  // the failure comes after the report opened
    } cases[] = {
        {{{"WellObjID", "W"}}, "获取命令ktCommandAddWellSC的ID参数 ModelGroupObjID 失败", false},
        {{{"ModelGroupObjID", "G"}}, "获取命令ktCommandAddWellSC的ID参数 WellObjID 失败", false},
        {{{"ModelGroupObjID", "Nope"}, {"WellObjID", "W"}}, "不能找到对象 Nope", true},
    };
    for (const Case& c : cases) {
        ClearMessages();
        // Without this the counts would run on from case to case; a case that gets as far as the
        // report adds two events, its begin and its end.
        viewerProgress->events.clear();
        EXPECT_FALSE(Run("ktCommandAddWellSC", c.id)) << c.error;
        EXPECT_EQ(ViewerErrors(), std::vector<std::string>{c.error});
        EXPECT_TRUE(DefaultErrors().empty());
        EXPECT_EQ(viewerProgress->events.size(), c.progress ? 2u : 0u) << c.error;
    }
}

TEST_F(WellTest, DisplaySettingsReachTheWellGroupObject) {
    ASSERT_TRUE(AddWells());
    // Values travel as text and are decoded leniently. "True" does not count as true, "abc"
    // becomes 0, 3.7 is cut to 3 and the unknown pair does not fail the command. Transparence t is
    // stored as opacity 1 - t, so 0.25 gives 0.75 and 1.5 gives -0.5.
    ASSERT_TRUE(Run("ktCommandWellGroupObjSet", {{"WellObjID", "W"}},
                    {{"EnableShowConnections", "true"}, {"EnableShowLabels", "false"}, {"EnableShowWellStatus", "true"},
                     {"EnableShowProfile", "true"}, {"EnableShowTestProfile", "True"}, {"HeightFactor", "2.5"},
                     {"WidthFactor", "abc"}, {"LevelofDetails", "3.7"}, {"TestProfileSurfTransparence", "1.5"},
                     {"SimProfileSurfTransparence", "0.25"}, {"Unknown", "1"}}));
    nlohmann::json display = Settings()["display"];
    EXPECT_EQ(display["showConnections"], true);
    EXPECT_EQ(display["showLabels"], false);
    EXPECT_EQ(display["showWellStatus"], true);
    EXPECT_EQ(display["showProfile"], true);
    EXPECT_EQ(display["showTestProfile"], false);
    EXPECT_FLOAT_EQ(display["heightFactor"].get<float>(), 2.5f);
    EXPECT_FLOAT_EQ(display["widthFactor"].get<float>(), 0.0f);
    EXPECT_EQ(display["levelOfDetails"], 3);
    EXPECT_FLOAT_EQ(display["testProfileSurfOpacity"].get<float>(), -0.5f);  // passed on unchecked
    EXPECT_FLOAT_EQ(display["simProfileSurfOpacity"].get<float>(), 0.75f);
    ASSERT_TRUE(Run("ktCommandWellGroupObjSet", {{"WellObjID", "W"}}, {{"SimProfileSurfTransparence", "0"}}));
    EXPECT_FLOAT_EQ(Settings()["display"]["simProfileSurfOpacity"].get<float>(), 1.0f);

    // Visibility is the visual object's.
    ASSERT_TRUE(Run("ktCommandWellGroupObjSet", {{"WellObjID", "W"}}, {{"Visible", "false"}}));
    EXPECT_FALSE(Wells()->IsVisible());
    ASSERT_TRUE(Run("ktCommandWellGroupObjSet", {{"WellObjID", "W"}}, {{"Visible", "true"}}));
    EXPECT_TRUE(Wells()->IsVisible());
}

// Every well command finds its object by "WellObjID" and reports through
// the viewer's logger.
TEST_F(WellTest, WellCommandsFailWithoutAWellGroupObject) {
    ASSERT_TRUE(AddWells());
    // A slice is a display object of another kind; the lookup must report it, like "G", as not
    // found instead of taking it for wells.
    ASSERT_NE(group->AddIJKSlice("Slice1"), 0);
    const char* commands[] = {"ktCommandWellGroupObjSet", "ktCommandWellGroupSCSet", "ktCommandWellProfileSet",
                              "ktCommandSingleWellProfileSet", "ktCommandWellProfileCalcSet"};
    for (const char* command : commands) {
        const std::string cls = command;
        struct Case {
            const char* object;  // null: no "WellObjID"
            std::string error;
        } cases[] = {
            {nullptr, "获取命令" + cls + "的ID参数 WellObjID 失败"},
            {"Slice1", "不能找到对象 Slice1"},
            {"G", "不能找到对象 G"},
            {"Nope", "不能找到对象 Nope"},
        };
        for (const Case& c : cases) {
            ClearMessages();
            // Holds the other ID pairs the five commands ask for, so that "WellObjID" is the one
            // thing that can be wrong.
            ktProp id = Pairs({{"ViewerID", "View1"}, {"WellName", "{P1}"}, {"PerfDynName", "CPR"}, {"PerfType", "0"}});
            if (c.object) id.AddPair(CString("WellObjID"), CString(c.object));
            AUptr<ktCommand> run = MakeCommand(command, id, Pairs({{"Visible", "false"}}));
            EXPECT_FALSE(run->Execute(false)) << cls << " " << c.error;
            EXPECT_EQ(ViewerErrors(), std::vector<std::string>{c.error}) << cls;
            EXPECT_TRUE(DefaultErrors().empty());
        }
    }
    // The failed runs carried "Visible" false, so wells that are still visible show that none of
    // them reached the object.
    EXPECT_TRUE(Wells()->IsVisible());
}
