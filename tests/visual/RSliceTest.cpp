/*
 * Tests adding an arbitrary slice and setting its line and thickness by command. The line arrives
 * as a flat braced list of numbers that is cut into x,y points, and the result is compared with
 * expected points and with the state JSON. The settings command also reports progress, and the
 * tests pin down which failures happen before that report begins and which happen inside it.
 */
#include "RSliceObj.h"
#include "VisualFixture.h"

namespace {

// Turns the points into pairs, which can be compared as a whole vector and are printed readably
// when a check fails.
std::vector<std::pair<float, float>> Line(const CRSliceObj* slice) {
    std::vector<std::pair<float, float>> out;
    for (const Point2f& p : slice->GetRLine()) out.emplace_back(p.x, p.y);
    return out;
}

}  // namespace

TEST_F(VisualTest, AddRSliceMessages) {
    EXPECT_TRUE(Run("ktCommandAddRSlice", {{"ModelGroupObjID", "Grid1"}, {"RSliceID", "R1"}}));
    EXPECT_TRUE(LoggedInfo("添加任意切片对象 成功"));
    EXPECT_NE(dynamic_cast<IModelRSlice*>(Find("R1")->GetInterface("IModelRSlice")), nullptr);
    EXPECT_FALSE(Run("ktCommandAddRSlice", {{"ModelGroupObjID", "Grid1"}, {"RSliceID", "R1"}}));
    EXPECT_TRUE(LoggedError("添加任意切片对象 失败"));
    EXPECT_FALSE(Run("ktCommandAddRSlice", {{"ModelGroupObjID", "Ghost"}, {"RSliceID", "R2"}}));
    EXPECT_TRUE(LoggedError("不能找到对象 Ghost"));
    EXPECT_FALSE(Run("ktCommandAddRSlice", {{"ModelGroupObjID", "Grid1"}}));
    EXPECT_TRUE(LoggedError("获取命令ktCommandAddRSlice的ID参数 RSliceID 失败"));
    EXPECT_EQ(Find("R2"), nullptr);
}

TEST_F(VisualTest, RLineIsCutIntoPointsAndThicknessIsAFloat) {
    ASSERT_TRUE(group->AddRSlice("R1"));
    auto* slice = Engine<CRSliceObj>("R1");
    using Points = std::vector<std::pair<float, float>>;
    // Numbers are taken two at a time and an unpaired last one is dropped: "{0,0,100}" yields only
    // (0,0), and "{5}" yields no point. Each case replaces the line left by the one before.
    struct Case {
        const char* text;
        Points points;
    } cases[] = {{"{0,0,100,50,200,0}", {{0, 0}, {100, 50}, {200, 0}}},
                 {"{0,0,100}", {{0, 0}}},
                 {"{1.5,-2}", {{1.5f, -2}}},
                 {"{5}", {}},
                 {"{0,0,1,1}", {{0, 0}, {1, 1}}},
                 {"{}", {}}};
    for (const Case& c : cases) {
        EXPECT_TRUE(Run("ktCommandSetRSlice", {{"SliceID", "R1"}}, {{"RLine", c.text}})) << c.text;
        EXPECT_EQ(Line(slice), c.points) << c.text;
    }
    // The lower-case "thickness" is ignored, so 2.5 stands although 9 comes later.
    EXPECT_TRUE(Run("ktCommandSetRSlice", {{"SliceID", "R1"}},
                    {{"Thickness", "2.5"}, {"RLine", "{0,0,100,50}"}, {"thickness", "9"}}));
    EXPECT_EQ(slice->GetThickness(), 2.5f);
    const nlohmann::json settings = Settings("R1");
    EXPECT_EQ(settings["thickness"], 2.5);
    EXPECT_EQ(settings["rLine"], nlohmann::json::parse("[[0.0,0.0],[100.0,50.0]]"));
    // Text that is no number gives thickness 0, and the command succeeds.
    EXPECT_TRUE(Run("ktCommandSetRSlice", {{"SliceID", "R1"}}, {{"Thickness", "abc"}}));
    EXPECT_EQ(slice->GetThickness(), 0.0f);
    EXPECT_EQ(host.progresser->events.back(), "end:添加井到视图 结束");
}

TEST_F(VisualTest, SetRSliceOnAnotherKindFailsInsideTheProgressReport) {
    ASSERT_TRUE(group->AddIJKSlice("S1"));
    host.progresser->events.clear();
    EXPECT_FALSE(Run("ktCommandSetRSlice", {{"SliceID", "S1"}}, {{"Thickness", "1"}}));
    EXPECT_TRUE(LoggedError("不能找到对象 S1"));
    // The name was given, so the report has begun when the lookup rejects the wrong kind; it must
    // still be closed.
    EXPECT_EQ(host.progresser->events, (std::vector<std::string>{"begin:添加井到视图 开始", "end:添加井到视图 结束"}));

    // A missing name fails before the report begins.
    host.progresser->events.clear();
    EXPECT_FALSE(Run("ktCommandSetRSlice", {}, {{"Thickness", "1"}}));
    EXPECT_TRUE(LoggedError("获取命令ktCommandSetRSlice的ID参数 SliceID 失败"));
    EXPECT_TRUE(host.progresser->events.empty());

    ASSERT_TRUE(group->AddRSlice("R1"));
    EXPECT_FALSE(Run("ktCommandSetRSlice", {{"SliceID", "R1"}}, {{"RLine", "{0,0,x,1}"}}));
    EXPECT_TRUE(LoggedError("下标越界"));
    // The valid point (0,0) before "x" is not kept: a list with a bad element leaves the line as
    // it was, here empty.
    EXPECT_TRUE(Engine<CRSliceObj>("R1")->GetRLine().empty());
    EXPECT_EQ(host.progresser->events.back(), "end:添加井到视图 结束");
}
