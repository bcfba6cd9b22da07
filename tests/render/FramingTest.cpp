// Framing of real cases: wide and tall models, tilted or seen from above,
// in wide and tall windows, with the legend where it is by default or at
// the right. The model's pixels (those that differ from a picture with the
// model hidden; hiding does not reframe) never fall within the box of the
// legend's own pixels (those of the picture with the model hidden that are
// not the background).
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "ModelFixture.h"
#include "Renderer.h"
#include "TestHost.h"
#include "ktcommand.h"

namespace {

struct Case {
    const char* name;
    int nx, ny, nz;
    const char* rotate;
    const char* legendPosition;  // empty: the default
    int width, height;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class FramingTest : public ::testing::TestWithParam<Case> {};

bool Exec(const char* className, std::initializer_list<std::pair<const char*, const char*>> ids,
         std::initializer_list<std::pair<const char*, const char*>> props) {
    ktProp idList = Pairs({{"ViewerID", "View1"}});
    for (const auto& p : ids) idList.AddPair(CString(p.first), CString(p.second));
    return MakeCommand(className, idList, Pairs(props))->Execute(false);
}

TEST_P(FramingTest, LegendAndModelDoNotOverlap) {
    const Case& c = GetParam();
    TestHost host;
    ktModelManager store;
    BoxModelOptions options;
    options.nx = c.nx, options.ny = c.ny, options.nz = c.nz;
    AUptr<ktModel> model = AddBoxModel(store, "M1", options);
    IModelGroupObj* group = AVS3D::CreateModelGroupObj(model.get(), "Grid1");
    group->GetVisObject()->AddToViewer(host.Viewer());
    ASSERT_TRUE(Exec("ktCommandSetBackground", {}, {{"SingleColor", "3355443"}}));
    ASSERT_TRUE(Exec("ktCommandSelectProperty", {{"ModelGroupObjID", "Grid1"}},
                    {{"ActivePropName", "PORO"}, {"ActivePropType", "静态属性"}}));
    ASSERT_TRUE(Exec("ktCommandShowLegend", {{"ModelGroupObjID", "Grid1"}}, {{"EnableShow", "true"}}));
    if (*c.legendPosition) {
        ASSERT_TRUE(Exec("ktCommandLegendSet", {{"LegendID", "Grid1_Legend"}}, {{"Position", c.legendPosition}}));
    }
    ASSERT_TRUE(Exec("ktCommandRotateScale", {}, {{"Rotate", c.rotate}}));

    CViewerRenderer renderer;
    std::string error;
    RenderImage with, without;
    ASSERT_TRUE(renderer.Render(host.Viewer(), c.width, c.height, with, error)) << error;
    ASSERT_TRUE(Exec("ktCommandVisObjSet", {{"VisObjID", "Grid1"}}, {{"Visible", "false"}}));
    ASSERT_TRUE(renderer.Render(host.Viewer(), c.width, c.height, without, error)) << error;

    const int background = 0x333333;
    int legend[4] = {c.width, c.height, -1, -1};
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            if (without.GetPixel(x, y) != background) {
                legend[0] = std::min(legend[0], x), legend[1] = std::min(legend[1], y);
                legend[2] = std::max(legend[2], x), legend[3] = std::max(legend[3], y);
            }
    ASSERT_GE(legend[2], legend[0]) << "no legend drawn";
    int drawn = 0, inLegend = 0;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            if (with.GetPixel(x, y) == without.GetPixel(x, y)) continue;
            ++drawn;
            inLegend += x >= legend[0] && x <= legend[2] && y >= legend[1] && y <= legend[3];
        }
    EXPECT_GT(drawn, c.width * c.height / 40) << "the model hardly shows";
    EXPECT_EQ(inLegend, 0) << "model pixels under the legend";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FramingTest,
    ::testing::Values(Case{"WideTilted", 40, 8, 3, "{-60,0,30}", "", 1600, 1200},
                      Case{"WideTiltedLegendRight", 40, 8, 3, "{-60,0,30}", "{0.88,0.1,0.96,0.9}", 1600, 1200},
                      Case{"WideFromAbove", 40, 8, 3, "{0,0,0}", "", 1600, 1200},
                      Case{"TallTiltedWideWindow", 8, 40, 3, "{-60,0,120}", "", 1600, 900},
                      Case{"WideTiltedTallWindow", 40, 8, 3, "{-60,0,30}", "", 900, 1400}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
