/*
 * Exercises the commands that add and configure an IJK slice, along with the two parts that are
 * made with it, a surface and an outline. A command is run by name with identification pairs and
 * property pairs, and its effect is then read back through the engine objects, the state JSON, the
 * recorded log and the recorded progress events. Tests of adding start from a viewer without a
 * slice, while tests of settings start from a slice "S1" whose creation messages have been
 * cleared. Much of the checking concerns order: properties are applied one after another, and a
 * failing one stops the rest.
 */
#include "IJKSliceObj.h"
#include "IsoObjects.h"
#include "VisualFixture.h"

namespace {

// Provides a ready slice "S1" on "Grid1". A fatal assertion in SetUp keeps the test body from
// running, so tests may use the three pointers without checking them again.
class IJKSliceTest : public VisualTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(Run("ktCommandAddIJKSliceSC", {{"ModelGroupObjID", "Grid1"}, {"IJKSliceID", "S1"}}));
        slice = Engine<CIJKSliceObj>("S1");
        ASSERT_NE(slice, nullptr);
        surface = Engine<CVisObject>("S1_Surface");
        outline = Engine<CVisObject>("S1_Outline");
        ASSERT_NE(surface, nullptr);
        ASSERT_NE(outline, nullptr);
        // Adding the slice has already logged a success and reported progress. Both records are
        // emptied so that exact comparisons in a test see only what that test caused.
        host.loger->messages.clear();
        host.progresser->events.clear();
    }
    // The settings command names its slice with "SliceID", whereas the add command uses
    // "IJKSliceID". Passing another name lets a test aim the same command at an object that is no
    // slice.
    bool Set(PairList props, const char* sliceName = "S1") {
        return Run("ktCommandSetIJKSliceSC", {{"SliceID", sliceName}}, props);
    }

    // Borrowed pointers into the viewer's object tree, valid only while "S1" exists; the fixture
    // never deletes them.
    CIJKSliceObj* slice = nullptr;
    CVisObject* surface = nullptr;
    CVisObject* outline = nullptr;
};

}  // namespace

// Built on the plain fixture because IJKSliceTest would already have taken the name "S1" and
// cleared the events checked here.
TEST_F(VisualTest, AddIJKSliceReportsProgressAndCreatesTheSliceWithItsParts) {
    EXPECT_TRUE(Run("ktCommandAddIJKSliceSC", {{"ModelGroupObjID", "Grid1"}, {"IJKSliceID", "S1"}}));
    EXPECT_TRUE(LoggedInfo("添加切片选择对象 成功"));
    EXPECT_EQ(host.progresser->events,
              (std::vector<std::string>{"begin:添加IJKSlice到视图 开始", "report:添加IJKSlice到视图 进行中...:0",
                                        "end:视图显示设置 结束"}));
    // The interface is requested by its name and then cast, so a null result covers both an
    // unsupported name and a wrong type.
    auto* slice = dynamic_cast<IModelIJKSlice*>(Find("S1")->GetInterface("IModelIJKSlice"));
    ASSERT_NE(slice, nullptr);
    // The parts are named after the slice: "S1" gives "S1_Surface" and "S1_Outline". Lookups
    // elsewhere in these tests depend on these suffixes.
    EXPECT_EQ(slice->GetSurfaceObj(), Find("S1_Surface"));
    EXPECT_EQ(slice->GetOutlineObj(), Find("S1_Outline"));
    const nlohmann::json state = State("S1");
    EXPECT_EQ(state["kind"], "IJKSlice");
    // The size is asserted first because indexing a const JSON array past its end is undefined.
    // The order matters too, with the surface before the outline.
    ASSERT_EQ(state["children"].size(), 2u);
    EXPECT_EQ(state["children"][0]["kind"], "IJKSliceSurface");
    EXPECT_EQ(state["children"][1]["kind"], "IJKSliceOutline");
    EXPECT_EQ(state["settings"]["slicesEnabled"], nlohmann::json({true, true, true}));
}

TEST_F(VisualTest, AddIJKSliceFailures) {
    // No display of that name: the progress report still begins and ends.
    EXPECT_FALSE(Run("ktCommandAddIJKSliceSC", {{"ModelGroupObjID", "Ghost"}, {"IJKSliceID", "S1"}}));
    EXPECT_TRUE(LoggedError("不能找到对象 Ghost"));
    // The lookup fails between begin and the first report, so no "report" event may appear in the
    // list.
    EXPECT_EQ(host.progresser->events,
              (std::vector<std::string>{"begin:添加IJKSlice到视图 开始", "end:视图显示设置 结束"}));
    EXPECT_EQ(Find("S1"), nullptr);

    // A missing identification pair fails before any progress is reported.
    host.progresser->events.clear();
    EXPECT_FALSE(Run("ktCommandAddIJKSliceSC", {{"ModelGroupObjID", "Grid1"}}));
    EXPECT_TRUE(LoggedError("获取命令ktCommandAddIJKSliceSC的ID参数 IJKSliceID 失败"));
    EXPECT_FALSE(Run("ktCommandAddIJKSliceSC", {{"IJKSliceID", "S1"}}));
    EXPECT_TRUE(LoggedError("获取命令ktCommandAddIJKSliceSC的ID参数 ModelGroupObjID 失败"));
    EXPECT_TRUE(host.progresser->events.empty());

    // Names in use anywhere in the viewer are refused, the parts' names too.
    ASSERT_TRUE(Run("ktCommandAddIJKSliceSC", {{"ModelGroupObjID", "Grid1"}, {"IJKSliceID", "S1"}}));
    // Occupies only the outline name that a slice "T" would need; "T" and "T_Surface" themselves
    // stay free.
    ASSERT_TRUE(Run("ktCommandAddIsosurface", {{"ModelGroupObjID", "Grid1"}, {"IsosurfaceID", "T_Outline"}}));
    // Each name collides differently: with a slice, with the model display, with a part of a
    // slice, and, for "T", only through the derived name "T_Outline".
    for (const char* name : {"S1", "Grid1", "S1_Surface", "T"}) {
        // Cleared on each round because the comparison below expects exactly one error, not an
        // accumulated list.
        host.loger->messages.clear();
        EXPECT_FALSE(Run("ktCommandAddIJKSliceSC", {{"ModelGroupObjID", "Grid1"}, {"IJKSliceID", name}})) << name;
        EXPECT_EQ(host.loger->Errors(), std::vector<std::string>{"添加切片选择对象 失败"}) << name;
    }
    // A refusal must be complete: neither the slice nor a part whose own name was free may be left
    // in the tree.
    EXPECT_EQ(Find("T"), nullptr);
    EXPECT_EQ(Find("T_Surface"), nullptr);
    EXPECT_EQ(Find("S1_Surface_Surface"), nullptr);
    // A refused slice is dropped, not kept by the engine.
    nlohmann::json scene;
    AVS3D::WriteState(scene);
    EXPECT_EQ(scene["detachedObjects"], 0);
}

// One command mixes valid, malformed and unknown properties and still succeeds. Property names are
// case-sensitive, so "islices" is ignored and index 9 never replaces {3,7}, although that pair
// comes last.
TEST_F(IJKSliceTest, SlicesEnableFlagsAndCombineTypes) {
    EXPECT_TRUE(Set({{"ISlices", "{3,7}"},
                     {"KSlices", "{1}"},
                     {"KSlicesEnable", "true"},
                     {"JSlicesEnable", "TRUE"},
                     {"IJCombineType", "2"},
                     {"KCombineType", "abc"},
                     {"EnableUsingNodeData", "true"},
                     {"islices", "{9}"}}));
    EXPECT_EQ(slice->GetSlices(0), (std::vector<int>{3, 7}));
    EXPECT_EQ(slice->GetSlices(1), std::vector<int>{});
    EXPECT_EQ(slice->GetSlices(2), std::vector<int>{1});
    EXPECT_TRUE(slice->IsSlicesEnabled(2));
    // Slices start out enabled, so false here shows that "TRUE" was read as a value other than
    // "true" and not skipped. Direction 0 received no flag and stays enabled.
    EXPECT_FALSE(slice->IsSlicesEnabled(1));
    EXPECT_TRUE(slice->IsSlicesEnabled(0));
    EXPECT_EQ(slice->GetIJCombineType(), 2);
    // Text that is no number gives 0 and does not fail the command, unlike a bad element in an
    // index list.
    EXPECT_EQ(slice->GetKCombineType(), 0);
    EXPECT_TRUE(slice->IsUsingNodeData());
    const nlohmann::json settings = Settings("S1");
    // Parsed from text because an empty brace pair in a JSON initializer would not give the empty
    // array needed for the second direction.
    EXPECT_EQ(settings["slices"], nlohmann::json::parse("[[3,7],[],[1]]"));
    EXPECT_EQ(settings["slicesEnabled"], nlohmann::json({true, false, true}));
    EXPECT_EQ(settings["ijCombineType"], 2);
    EXPECT_EQ(settings["usingNodeData"], true);

    // An empty list replaces the indices; an empty property list changes nothing.
    EXPECT_TRUE(Set({{"ISlices", "{}"}}));
    EXPECT_EQ(slice->GetSlices(0), std::vector<int>{});
    // The whole state is captured, so the comparison covers the parts as well as the slice's own
    // settings.
    const nlohmann::json before = State("S1");
    EXPECT_TRUE(Set({}));
    EXPECT_EQ(State("S1"), before);
}

TEST_F(IJKSliceTest, SurfaceAndOutlineGoThroughTheObjectEditor) {
    struct Case {
        const char* transparency;
        // Opacity is one minus transparency: "0.25" gives 0.75 and "1" gives 0. For "abc" the
        // surface is expected to be fully opaque.
        float opacity;
    } cases[] = {{"0.25", 0.75f}, {"1", 0.0f}, {"0", 1.0f}, {"abc", 1.0f}};
    for (const Case& c : cases) {
        EXPECT_TRUE(Set({{"SurfaceTransparency", c.transparency}}));
        EXPECT_FLOAT_EQ(surface->Style().opacity, c.opacity) << c.transparency;
        EXPECT_EQ(outline->Style().opacity, 1.0f);
    }

    // "OutlineWidth" appears twice on purpose. Pairs are applied in order, so the width goes to 3
    // and ends at 4.
    EXPECT_TRUE(Set({{"OutlineWidth", "3"},
                     {"OutlineSmooth", "true"},
                     {"OutlineJetter", "5"},
                     {"OutlineColor", "255"},
                     {"SurfaceVisible", "false"},
                     {"OutlineWidth", "4"}}));
    EXPECT_EQ(outline->Style().lineWidth, 4);
    EXPECT_TRUE(outline->Style().lineSmooth);
    EXPECT_EQ(outline->Style().lineJitter, 5);
    EXPECT_EQ(outline->Style().color, 255);
    // Outline properties must not spill over to the surface, and hiding the surface must hide
    // neither the outline nor the slice.
    EXPECT_EQ(surface->Style().lineWidth, 1);
    EXPECT_FALSE(surface->IsVisible());
    EXPECT_TRUE(outline->IsVisible());
    EXPECT_TRUE(slice->IsVisible());
    // The editor stays on the object it edited last, here the outline because of the final
    // "OutlineWidth" pair.
    EXPECT_EQ(host.Engine()->ObjectEditor().GetObject(), outline);

    // Cache size and alternate object go to both parts, the outline last.
    EXPECT_TRUE(Set({{"OutlineVisible", "false"}, {"CacheSize", "32"}, {"EnableAlternateObject", "true"}}));
    EXPECT_FALSE(outline->IsVisible());
    for (CVisObject* part : {surface, outline}) {
        EXPECT_EQ(part->Style().cacheSize, 32);
        EXPECT_TRUE(part->Style().alternateObject);
    }
    EXPECT_EQ(host.Engine()->ObjectEditor().GetObject(), outline);
    // A surface property moves the editor back, which shows that the target is chosen per
    // property.
    EXPECT_TRUE(Set({{"SurfaceTransparency", "0.5"}}));
    EXPECT_EQ(host.Engine()->ObjectEditor().GetObject(), surface);
    EXPECT_EQ(State("S1_Outline")["style"]["cacheSize"], 32);
}

TEST_F(IJKSliceTest, SettingsFailures) {
    ASSERT_TRUE(group->AddIsosurface("Iso1"));
    // An object of another kind, an unknown name, a part of the slice and the model display all
    // give the same "not found" error; existence alone is not enough.
    for (const char* name : {"Iso1", "Ghost", "S1_Surface", "Grid1"}) {
        EXPECT_FALSE(Set({{"ISlices", "{1}"}}, name)) << name;
        EXPECT_TRUE(LoggedError(std::string("不能找到对象 ") + name)) << name;
    }
    EXPECT_FALSE(Run("ktCommandSetIJKSliceSC", {}, {{"ISlices", "{1}"}}));
    EXPECT_TRUE(LoggedError("获取命令ktCommandSetIJKSliceSC的ID参数 SliceID 失败"));
    EXPECT_EQ(slice->GetSlices(0), std::vector<int>{});

    // An index that is no integer fails the command; the pairs before it
    // have been applied.
    host.loger->messages.clear();
    EXPECT_FALSE(Set({{"OutlineWidth", "2"}, {"ISlices", "{1,2.5}"}, {"OutlineWidth", "3"}}));
    // One bad element logs two errors in this order, a general one and then one naming the
    // command, the property, the full value and the element.
    EXPECT_EQ(host.loger->Errors(),
              (std::vector<std::string>{"下标越界",
                                        "命令ktCommandSetIJKSliceSC: 参数 ISlices 的值 \"{1,2.5}\" 中的元素 \"2.5\" 不是整数"}));
    // The width stays 2: the pair before the bad list took effect and the 3 after it was never
    // reached.
    EXPECT_EQ(outline->Style().lineWidth, 2);
    // A command that stops midway must not leave the viewer frozen.
    EXPECT_FALSE(host.Viewer()->IsFrozen());
}
