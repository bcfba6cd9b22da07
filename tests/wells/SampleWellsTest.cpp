// The wells of the sample model: imported by playing the sample's command
// file, shown and selected by the well commands, and the whole session
// reproduced by replaying its command log.
#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "TestHost.h"
#include "WellGroupObj.h"
#include "ktcommand.h"
#include "razu.h"
#include "vovi.h"

namespace {

// Puts the sample viewer's ID ahead of the given IDs, then builds and executes the command.
// Returns false both when no command could be made and when execution fails. The session is later
// replayed from its log, so display changes should go through here rather than straight to the
// objects.
bool RunLogged(const char* className, std::initializer_list<std::pair<const char*, const char*>> id,
               std::initializer_list<std::pair<const char*, const char*>> prop) {
    ktProp idList = Pairs({{"ViewerID", kSampleViewerID}});
    for (const auto& p : id) idList.AddPair(CString(p.first), CString(p.second));
    AUptr<ktCommand> command = MakeCommand(className, idList, Pairs(prop));
    return command && command->Execute(true);
}

// Takes the sample model's entry from the direct children of the first viewer's object tree.
// Returns a null value when the model is not there, so callers must check for null before relying
// on a comparison.
nlohmann::json ModelDisplayState() {
    nlohmann::json state;
    AVS3D::WriteState(state);
    for (const nlohmann::json& object : state["viewers"][0]["topObject"]["objectTree"]["children"])
        if (object["name"] == kSampleModelID) return object;
    return nlohmann::json();
}

// Gives nullptr when the name is unknown or belongs to another kind of object. The pointer refers
// into the viewer's tree and is not the caller's to delete.
CWellGroupObj* FindWells(IViewer* viewer, const char* name) {
    return dynamic_cast<CWellGroupObj*>(viewer->GetTopObj()->GetVisObjectTree()->FindVisObject(name, true));
}

}  // namespace

TEST(SampleWells, SelectedByTypeNameAndRegionAndReplayedFromTheLog) {
    TempDir dir;
    // Later checks depend on these numbers: five wells, three layers for the box, and more than
    // one step so that the last differs from the first.
    const SampleOptions options = SampleOptions().Cells(8, 6, 3).Steps(3).Wells(5);
    std::string error;
    ASSERT_TRUE(WriteSample(dir.path.string(), options, error)) << error;
    const SampleFiles files = GetSampleFiles(dir.path.string());
    const std::string log = dir.File("session.xml");

    // Lives outside the block because it is compared after the first session ends. The block
    // destroys the host and then the store it points to, before the second session is set up.
    nlohmann::json played;
    {
        ktModelManager store;
        TestHost host({kSampleViewerID}, &store);
        ASSERT_TRUE(AfxPlayCommandFile(CString(files.commandFile)));
        ASSERT_TRUE(RunLogged("ktCommandAddWellSC", {{"ModelGroupObjID", kSampleModelID}, {"WellObjID", "Wells"}}, {}));
        CWellGroupObj* wells = FindWells(host.Viewer(), "Wells");
        ASSERT_NE(wells, nullptr);

        AUptr<ktWellManager> manager = store.Find(kSampleModelID)->FindWellManager(kSampleWellManagerID);
        AUptr<ktWellCollection> first = manager->GetWellCollectionAt(0);
        ASSERT_EQ(static_cast<int>(wells->GetWells().size()), first->GetTotalWells());
        ASSERT_EQ(wells->GetWells().size(), 5u);

        // Producers (type 1) are named P.., injectors I..
        ASSERT_TRUE(RunLogged("ktCommandWellGroupSCSet", {{"WellObjID", "Wells"}},
                              {{"DisplayAllWells", "false"}, {"EnableWellTypeSC", "true"}, {"WellTypeSC", "{1}"}}));
        // Counting the producers keeps the loop from passing on nothing: with no P wells and no
        // selection, every comparison would still hold.
        int producers = 0;
        for (const auto& well : wells->GetWells()) {
            EXPECT_EQ(well.selected, well.name.str()[0] == 'P') << well.name.str();
            producers += well.selected;
        }
        EXPECT_GT(producers, 0);
        // The type condition is switched off in the same command that switches the name pattern
        // on, so the result depends on I* and not on the earlier type filter.
        ASSERT_TRUE(RunLogged("ktCommandWellGroupSCSet", {{"WellObjID", "Wells"}},
                              {{"EnableWellTypeSC", "false"}, {"EnableWellNameSC", "true"}, {"WellNameSC", "I*"}}));
        for (const auto& well : wells->GetWells()) EXPECT_EQ(well.selected, well.name.str()[0] == 'I');

        // A box around the column of the first well selects the wells
        // perforated in that column.
        const int i = first->GetCellNaturalIIndex(0), j = first->GetCellNaturalJIndex(0);
        // One column through all layers: for i = 2, j = 3 and three layers the text is
        // {2,2,3,3,0,2}. The upper K bound is nz - 1 because the range is inclusive and starts at
        // 0.
        const CString box = FormatString("{%d,%d,%d,%d,0,%d}", i, i, j, j, options.nz - 1);
        ASSERT_TRUE(RunLogged("ktCommandModelGroupObjSet", {{"ModelGroupObjID", kSampleModelID}},
                              {{"IJKExtents", box.GetString()}, {"GotoEnd", ""}}));
        ASSERT_TRUE(RunLogged("ktCommandWellGroupSCSet", {{"WellObjID", "Wells"}},
                              {{"EnableWellNameSC", "false"}, {"EnableSCResultType", "true"}, {"SCResultType", "2"}}));
        // The region is judged on the wells of the active step, so that step's collection is
        // fetched. It must differ from the first one, or GotoEnd did not move the model.
        AUptr<ktWellCollection> last = manager->FindWellCollection(wells->GetActiveTimeStep());
        ASSERT_TRUE(last);
        EXPECT_NE(last.get(), first.get());
        // The index w is used for both the collection and the displayed wells, so the two must
        // keep the same order.
        for (int w = 0; w < last->GetTotalWells(); ++w) {
            const bool inColumn = last->GetCellNaturalIIndex(w) == i && last->GetCellNaturalJIndex(w) == j;
            EXPECT_EQ(wells->GetWells()[w].selected, inColumn) << wells->GetWells()[w].name.str();
        }
        // The box was built from well 0, so at least this well must be selected; the loop alone
        // would accept a box that matches no well.
        EXPECT_TRUE(wells->GetWells()[0].selected);
        // The box is still set, yet result type 0 must select every well again.
        ASSERT_TRUE(RunLogged("ktCommandWellGroupSCSet", {{"WellObjID", "Wells"}}, {{"SCResultType", "0"}}));
        for (const auto& well : wells->GetWells()) EXPECT_TRUE(well.selected) << well.name.str();

        // The braced lists pair up by position: P01 gets 北1 and stays visible, I01 gets 注1 and is
        // hidden.
        ASSERT_TRUE(RunLogged("ktCommandSingleWellProfileSet", {{"WellObjID", "Wells"}, {"WellName", "{P01,I01}"}},
                              {{"WellNickName", "{北1,注1}"}, {"Visible", "{true,false}"}}));
        ASSERT_TRUE(RunLogged("ktCommandWellProfileSet", {{"WellObjID", "Wells"}},
                              {{"ProducePerfName", "COPR"}, {"TestDateDelta", "31"}}));
        // Thresholds and the active property belong to the model, not the wells, so the replay has
        // to restore more than well settings.
        ASSERT_TRUE(RunLogged("ktCommandThresholdSet",
                              {{"ModelGroupObjID", kSampleModelID}, {"PropertyName", "PORO"}, {"PropertyType", "静态属性"}},
                              {{"AddThreshold", ""}, {"SetThreshold", "{0.2,0.3}"}}));
        ASSERT_TRUE(RunLogged("ktCommandSelectProperty", {{"ModelGroupObjID", kSampleModelID}},
                              {{"ActivePropName", "PORO"}, {"ActivePropType", "静态属性"}}));
        // Comparing with an empty list, rather than testing for emptiness, prints the logged
        // messages on failure.
        EXPECT_EQ(host.loger->Errors(), std::vector<std::string>{});
        // The state and the log must both be taken while this host exists. The copy gives the
        // replay a file apart from the log of the second host, which uses the same viewer ID.
        played = ModelDisplayState();
        std::filesystem::copy_file(host.LogFile(kSampleViewerID), log);
    }
    // Without this check a model missing from both sessions would compare equal at the end, null
    // against null.
    ASSERT_FALSE(played.is_null());
    nlohmann::json wellState;
    for (const nlohmann::json& child : played["children"])
        if (child["name"] == "Wells") wellState = child["settings"];
    ASSERT_FALSE(wellState.is_null());
    // The wells must show the same step as the model's animation after GotoEnd.
    EXPECT_EQ(wellState["timeStep"], played["settings"]["timeAnimation"]["activeTimeStep"]);
    // Stays false when P01 is absent, so a missing well fails just like a wrong label.
    bool labelled = false;
    for (const nlohmann::json& well : wellState["wells"])
        if (well["name"] == "P01") labelled = well["label"] == "北1";
    EXPECT_TRUE(labelled);
    EXPECT_EQ(played["settings"]["activeProperty"]["found"], true);

    // The log holds the imports and every command after them.
    ktModelManager store;
    // The store is new and empty, so whatever the replay shows must come from the log alone.
    TestHost host({kSampleViewerID}, &store);
    ASSERT_TRUE(AfxPlayCommandFile(CString(log)));
    EXPECT_EQ(ModelDisplayState(), played);
}
