/*
 * Checks creating isosurfaces and isovolumes and setting their levels by command. The two kinds
 * share the identification key "IsosurfaceID" but differ in their level property: an isosurface
 * takes a single number, an isovolume a braced list of two. Results are read both from the engine
 * objects and from the state JSON, and failures are matched against the logged text.
 */
#include "IsoObjects.h"
#include "VisualFixture.h"

TEST_F(VisualTest, AddIsosurfaceAndIsovolumeMessages) {
    struct Case {
        const char* command;
        const char* success;
        const char* failure;
        // Serves as the expected kind and also as the new object's name, so the two rounds use
        // different names and don't collide.
        const char* kind;
    } cases[] = {{"ktCommandAddIsosurface", "添加等值面对象 成功", "添加等值面对象 失败", "Isosurface"},
                 {"ktCommandAddIsovolume", "添加等值体对象 成功", "添加等值体对象 失败", "Isovolume"}};
    for (const Case& c : cases) {
        host.loger->messages.clear();
        EXPECT_TRUE(Run(c.command, {{"ModelGroupObjID", "Grid1"}, {"IsosurfaceID", c.kind}})) << c.command;
        EXPECT_EQ(host.loger->Infos(), std::vector<std::string>{c.success});
        EXPECT_EQ(State(c.kind)["kind"], c.kind);
        // The same name again is refused.
        EXPECT_FALSE(Run(c.command, {{"ModelGroupObjID", "Grid1"}, {"IsosurfaceID", c.kind}})) << c.command;
        // Must run before the failing calls below, since the comparison allows only the one error
        // logged so far in this round.
        EXPECT_EQ(host.loger->Errors(), std::vector<std::string>{c.failure});

        EXPECT_FALSE(Run(c.command, {{"ModelGroupObjID", "Nowhere"}, {"IsosurfaceID", "New"}}));
        EXPECT_TRUE(LoggedError("不能找到对象 Nowhere"));
        // The isovolume commands name their object with "IsosurfaceID" too.
        EXPECT_FALSE(Run(c.command, {{"ModelGroupObjID", "Grid1"}, {"IsovolumeID", "New"}}));
        EXPECT_TRUE(LoggedError(std::string("获取命令") + c.command + "的ID参数 IsosurfaceID 失败"));
        EXPECT_FALSE(Run(c.command, {{"IsosurfaceID", "New"}}));
        EXPECT_TRUE(LoggedError(std::string("获取命令") + c.command + "的ID参数 ModelGroupObjID 失败"));
        // The failing calls above all used "New" where they gave an object name, so finding it
        // would mean a refused command had still created something.
        EXPECT_EQ(Find("New"), nullptr);
    }
}

TEST_F(VisualTest, IsosurfaceLevelIsAFloatAppliedInOrder) {
    ASSERT_TRUE(group->AddIsosurface("Iso1"));
    auto* iso = Engine<CIsosurfaceObj>("Iso1");
    EXPECT_TRUE(Run("ktCommandIsosurfaceSet", {{"IsosurfaceID", "Iso1"}}, {{"IsoLevel", "0.3"}, {"IsoLevel", "0.75"}}));
    EXPECT_EQ(iso->GetIsoLevel(), 0.75f);
    // 0.75 is exact in binary, so the float level equals the JSON number without a tolerance; 0.3
    // would not.
    EXPECT_EQ(Settings("Iso1")["isoLevel"], 0.75);
    // Unreadable text sets the level to 0 and the command still succeeds. The misspelled key that
    // follows is ignored, so the level stays 0 and does not become 5.
    EXPECT_TRUE(Run("ktCommandIsosurfaceSet", {{"IsosurfaceID", "Iso1"}}, {{"IsoLevel", "abc"}}));
    EXPECT_EQ(iso->GetIsoLevel(), 0.0f);
    EXPECT_TRUE(Run("ktCommandIsosurfaceSet", {{"IsosurfaceID", "Iso1"}}, {{"isolevel", "5"}}));
    EXPECT_EQ(iso->GetIsoLevel(), 0.0f);
}

TEST_F(VisualTest, IsovolumeLevelsNeedExactlyTwoValues) {
    ASSERT_TRUE(group->AddIsovolume("Vol1"));
    auto* vol = Engine<CIsovolumeObj>("Vol1");
    EXPECT_TRUE(Run("ktCommandIsovolumeSet", {{"IsosurfaceID", "Vol1"}}, {{"IsoLevel", "{0.2,0.8}"}}));
    EXPECT_EQ(vol->GetIsoLevels()[0], 0.2f);
    EXPECT_EQ(vol->GetIsoLevels()[1], 0.8f);
    // A wrong number of values, or a value without braces, is skipped without failing the command,
    // and the earlier pair 0.2 and 0.8 survives.
    for (const char* other : {"{0.2}", "{0.1,0.2,0.3}", "{}", "0.5"}) {
        EXPECT_TRUE(Run("ktCommandIsovolumeSet", {{"IsosurfaceID", "Vol1"}}, {{"IsoLevel", other}})) << other;
        EXPECT_EQ(vol->GetIsoLevels()[0], 0.2f) << other;
        EXPECT_EQ(vol->GetIsoLevels()[1], 0.8f) << other;
    }
    // Descending values are kept as given.
    EXPECT_TRUE(Run("ktCommandIsovolumeSet", {{"IsosurfaceID", "Vol1"}}, {{"IsoLevel", "{9,-1e1}"}}));
    EXPECT_EQ(Settings("Vol1")["isoLevels"], nlohmann::json({9.0, -10.0}));
    // A value that is no number fails the command.
    EXPECT_FALSE(Run("ktCommandIsovolumeSet", {{"IsosurfaceID", "Vol1"}}, {{"IsoLevel", "{1,abc}"}}));
    // The level is still 9, not 1: the good element ahead of "abc" must not be stored when the
    // list as a whole fails.
    EXPECT_EQ(vol->GetIsoLevels()[0], 9.0f);
}

TEST_F(VisualTest, IsoSettingsOnTheOtherKindFindNothing) {
    ASSERT_TRUE(group->AddIsosurface("Iso1"));
    ASSERT_TRUE(group->AddIsovolume("Vol1"));
    // "Vol1" exists, but each settings command accepts only its own kind and reports the other as
    // not found.
    EXPECT_FALSE(Run("ktCommandIsosurfaceSet", {{"IsosurfaceID", "Vol1"}}, {{"IsoLevel", "1"}}));
    EXPECT_TRUE(LoggedError("不能找到对象 Vol1"));
    EXPECT_FALSE(Run("ktCommandIsovolumeSet", {{"IsosurfaceID", "Iso1"}}, {{"IsoLevel", "{1,2}"}}));
    EXPECT_TRUE(LoggedError("不能找到对象 Iso1"));
    // No level was ever set, so these are the starting values, and the rejected commands left them
    // alone.
    EXPECT_EQ(Settings("Iso1")["isoLevel"], 0.0);
    EXPECT_EQ(Settings("Vol1")["isoLevels"], nlohmann::json({0.0, 0.0}));
    for (const char* command : {"ktCommandIsosurfaceSet", "ktCommandIsovolumeSet"}) {
        EXPECT_FALSE(Run(command, {}, {{"IsoLevel", "1"}}));
        EXPECT_TRUE(LoggedError(std::string("获取命令") + command + "的ID参数 IsosurfaceID 失败"));
    }
}
