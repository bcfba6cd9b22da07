// Framing of real cases: wide and tall models, tilted or seen from above,
// in wide and tall windows, with the legend where it is by default or at
// the right. The model's pixels (those that differ from a picture with the
// model hidden; hiding does not reframe) never fall within the box of the
// legend's own pixels (those of the picture with the model hidden that are
// not the background). The texts around the model (the axes' names and
// ticks, the wells' labels, the title) are framed with it: on a real case
// at wide and tall sizes none of them lies over the legend or another text
// or leaves the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "ModelFixture.h"
#include "Renderer.h"
#include "SceneParts.h"
#include "TestHost.h"
#include "Viewer.h"
#include "ktcommand.h"

namespace {

// One model shape, view, legend place and window size. The name becomes the suffix of the test's
// name, so it must be unique in the list and hold letters, digits or underscores.
struct Case {
    const char* name;
    int nx, ny, nz;
    const char* rotate;
    const char* legendPosition;  // empty: the default
    int width, height;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in its messages instead
// of the bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class FramingTest : public ::testing::TestWithParam<Case> {};

// Runs one command against View1: the viewer's id is put in first, the caller's ids follow it, and
// props become the command's second list. The result is that of Execute, so callers wrap it in
// ASSERT_TRUE to stop at the first command that fails.
bool Exec(const char* className, std::initializer_list<std::pair<const char*, const char*>> ids,
         std::initializer_list<std::pair<const char*, const char*>> props) {
    ktProp idList = Pairs({{"ViewerID", "View1"}});
    for (const auto& p : ids) idList.AddPair(CString(p.first), CString(p.second));
    return MakeCommand(className, idList, Pairs(props))->Execute(false);
}

// Draws the same view twice, with the model and then without it, and works on the pixels alone.
// This needs the legend to stay drawn while the model is hidden, since the second picture is what
// tells where the legend is.
TEST_P(FramingTest, LegendAndModelDoNotOverlap) {
    const Case& c = GetParam();
    TestHost host;
    ktModelManager store;
    BoxModelOptions options;
    options.nx = c.nx, options.ny = c.ny, options.nz = c.nz;
    AUptr<ktModel> model = AddBoxModel(store, "M1", options);
    IModelGroupObj* group = AVS3D::CreateModelGroupObj(model.get(), "Grid1");
    group->GetVisObject()->AddToViewer(host.Viewer());
    // 3355443 is 0x333333 in decimal, the value that the pixels are compared with below; change
    // both together. Its three bytes are equal, so the order of the colour channels does not
    // matter.
    ASSERT_TRUE(Exec("ktCommandSetBackground", {}, {{"SingleColor", "3355443"}}));
    ASSERT_TRUE(Exec("ktCommandSelectProperty", {{"ModelGroupObjID", "Grid1"}},
                    {{"ActivePropName", "PORO"}, {"ActivePropType", "静态属性"}}));
    ASSERT_TRUE(Exec("ktCommandShowLegend", {{"ModelGroupObjID", "Grid1"}}, {{"EnableShow", "true"}}));
    // An empty position sends no command at all, which leaves the legend at its default place.
    if (*c.legendPosition) {
        ASSERT_TRUE(Exec("ktCommandLegendSet", {{"LegendID", "Grid1_Legend"}}, {{"Position", c.legendPosition}}));
    }
    ASSERT_TRUE(Exec("ktCommandRotateScale", {}, {{"Rotate", c.rotate}}));

    CViewerRenderer renderer;
    std::string error;
    RenderImage with, without;
    // This picture has to be taken before the model is hidden, and both need the same size,
    // because they are compared pixel by pixel.
    ASSERT_TRUE(renderer.Render(host.Viewer(), c.width, c.height, with, error)) << error;
    ASSERT_TRUE(Exec("ktCommandVisObjSet", {{"VisObjID", "Grid1"}}, {{"Visible", "false"}}));
    ASSERT_TRUE(renderer.Render(host.Viewer(), c.width, c.height, without, error)) << error;

    const int background = 0x333333;
    // Left, top, right, bottom, with all four edges inclusive. The box starts inside out, so the
    // first legend pixel sets every edge; if there is none, right stays at -1, below left, and the
    // assertion after the loop fails.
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
            // Equal pixels are background or legend in both pictures, so what remains is what the
            // model changed.
            if (with.GetPixel(x, y) == without.GetPixel(x, y)) continue;
            ++drawn;
            inLegend += x >= legend[0] && x <= legend[2] && y >= legend[1] && y <= legend[3];
        }
    // Guards against passing with an empty or tiny model: at 1600 x 1200 more than 48000 pixels,
    // one in forty, must differ.
    EXPECT_GT(drawn, c.width * c.height / 40) << "the model hardly shows";
    EXPECT_EQ(inLegend, 0) << "model pixels under the legend";
}

// The first two cases differ only in the legend's position, the first and the last only in the
// window. The tall model swaps the cell counts of x and y and is turned by 120 instead of 30.
INSTANTIATE_TEST_SUITE_P(
    Cases, FramingTest,
    ::testing::Values(Case{"WideTilted", 40, 8, 3, "{-60,0,30}", "", 1600, 1200},
                      Case{"WideTiltedLegendRight", 40, 8, 3, "{-60,0,30}", "{0.88,0.1,0.96,0.9}", 1600, 1200},
                      Case{"WideFromAbove", 40, 8, 3, "{0,0,0}", "", 1600, 1200},
                      Case{"TallTiltedWideWindow", 8, 40, 3, "{-60,0,120}", "", 1600, 900},
                      Case{"WideTiltedTallWindow", 40, 8, 3, "{-60,0,30}", "", 900, 1400}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// One run and window size. The run is a path without its extension, as the test appends .EGRID and
// .UNRST to it.
struct Size {
    const char* run;  // the fixture, below tests/data/ecl
    int width, height;
};

void PrintTo(const Size& s, std::ostream* os) { *os << s.run << " " << s.width << "x" << s.height; }

class TextFramingTest : public ::testing::TestWithParam<Size> {};

// A run shown as `open` shows it: oil saturation with its legend at the
// right, the wells with their labels, the axes, the layers stretched twice,
// tilted, the model at 0.8 of the fit; a title on top.
TEST_P(TextFramingTest, TextsOfARealCaseClearTheLegendEachOtherAndTheWindowEdge) {
    const Size& size = GetParam();
    ktModelManager store;
    // The host is given the store's address, so the store is declared first and destroyed last.
    TestHost host({"View1"}, &store);
    const std::string stem = std::string(DOVAZODO_SOURCE_DIR) + "/tests/data/ecl/" + size.run;
    // Both files are imported under the same ids. The grid goes first and asks for its initial
    // properties too; the wells' file follows under the same model id, RUN.
    auto import = [&](const char* className, const std::string& file, bool initProperties) {
        ktProp id = Pairs({{"Vendor", "BINARY"},
                           {"PathName", file.c_str()},
                           {"ModelID", "RUN"},
                           {"PropManangerID", "RUN_PROP"},
                           {"WellManagerID", "RUN_WELL"}});
        if (initProperties) id.AddPair(CString("IsImportInitProp"), CString("true"));
        return MakeCommand(className, id)->Execute(false);
    };
    ASSERT_TRUE(import("ktCommandImportGridInit", stem + ".EGRID", true));
    ASSERT_TRUE(import("ktCommandImportRecurWell", stem + ".UNRST", false));
    ASSERT_TRUE(Exec("ktCommandAddModelToView", {{"ModelID", "RUN"}, {"ModelGroupObjID", "RUN"}}, {}));
    ASSERT_TRUE(Exec("ktCommandSelectProperty", {{"ModelGroupObjID", "RUN"}},
                     {{"ActivePropName", "SOIL"}, {"ActivePropType", "动态属性"}}));
    ASSERT_TRUE(Exec("ktCommandShowLegend", {{"ModelGroupObjID", "RUN"}}, {{"EnableShow", "true"}}));
    ASSERT_TRUE(Exec("ktCommandLegendSet", {{"LegendID", "RUN_Legend"}}, {{"Position", "{0.78,0.2,0.82,0.8}"}}));
    ASSERT_TRUE(Exec("ktCommandAddWellSC", {{"ModelGroupObjID", "RUN"}, {"WellObjID", "W"}}, {}));
    ASSERT_TRUE(Exec("ktCommandWellGroupObjSet", {{"WellObjID", "W"}},
                     {{"Visible", "true"}, {"EnableShowLabels", "true"}, {"EnableShowWellStatus", "true"}}));
    ASSERT_TRUE(Exec("ktCommandShowAxis3D", {{"ModelGroupObjID", "RUN"}}, {{"EnableShow", "true"}}));
    ASSERT_TRUE(Exec("ktCommandAddTitle", {{"ModelGroupObjID", "RUN"}}, {}));
    ASSERT_TRUE(Exec("ktCommandRotateScale", {}, {{"Scale", "{1,1,2}"}, {"Rotate", "{-60,0,30}"}}));
    ASSERT_TRUE(Exec("ktCommandNormalize", {}, {{"Factor", "0.8"}}));

    sceneparts::SceneParts parts;
    // Collects the parts of the scene with their boxes for this window size, so the checks need no
    // pixels. The cast is to a reference and throws if the viewer is of another class.
    sceneparts::Walk(*dynamic_cast<CViewer*>(host.Viewer()), size.width, size.height, parts);
    ASSERT_EQ(parts.displayParts.size(), 1u);
    const sceneparts::DisplayParts& display = parts.displayParts[0];
    // Points into display.parts, which must not change while it is in use. It stays null without a
    // legend, and the assertion tests that before reading the flag.
    const sceneparts::LegendPart* placed = nullptr;
    for (const sceneparts::Part& part : display.parts)
        if (const auto* l = std::get_if<sceneparts::LegendPart>(&part)) placed = l;
    ASSERT_TRUE(placed && placed->placed);
    const sceneparts::Box legend = placed->footprint;
    struct Text {
        std::string what;
        sceneparts::Box box;
    };
    std::vector<Text> texts;
    // Each part is a variant, and get_if gives null for the kinds it does not hold. Labels that
    // were not placed have no box to check and are left out.
    for (const sceneparts::Part& part : display.parts) {
        if (const auto* axes = std::get_if<sceneparts::AxesPart>(&part))
            for (const sceneparts::AxisText& text : axes->texts) texts.push_back({"axis text " + text.text, text.box});
        if (const auto* wells = std::get_if<sceneparts::WellsPart>(&part))
            for (const sceneparts::WellMark& well : wells->wells)
                if (well.labelPlaced) texts.push_back({"label " + well.label, well.labelPlace.box});
        if (const auto* title = std::get_if<sceneparts::TitlePart>(&part)) texts.push_back({"title", title->box});
    }
    // Without a minimum, the checks below would pass on an empty list.
    ASSERT_GE(texts.size(), 10u) << "the axes' texts, the labels and the title";
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const Text& t) { return t.what == "axis text X (ft)"; }));
    // Comparing with earlier texts only takes each pair once: ten texts make 45 comparisons.
    // Touching the window's edge is allowed.
    for (size_t n = 0; n < texts.size(); ++n) {
        const sceneparts::Box& box = texts[n].box;
        EXPECT_FALSE(box.Overlaps(legend)) << texts[n].what << " lies over the legend";
        EXPECT_TRUE(box.left >= 0 && box.top >= 0 && box.right <= size.width && box.bottom <= size.height)
            << texts[n].what << " leaves the window";
        for (size_t m = 0; m < n; ++m)
            EXPECT_FALSE(box.Overlaps(texts[m].box)) << texts[n].what << " lies over " << texts[m].what;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, TextFramingTest,
                         ::testing::Values(Size{"spe9/SPE9_CP_SHORT", 1200, 800}, Size{"spe9/SPE9_CP_SHORT", 1600, 1200},
                                           Size{"spe9/SPE9_CP_SHORT", 800, 1200}, Size{"spe9/SPE9_CP_SHORT", 640, 480},
                                           Size{"spe1/SPE1CASE1", 1200, 800}, Size{"spe1/SPE1CASE1", 1600, 1200},
                                           Size{"spe1/SPE1CASE1", 800, 1200}, Size{"spe1/SPE1CASE1", 640, 480}),
                         [](const ::testing::TestParamInfo<Size>& info) {
                             // Keeps the directory alone, since a slash is not allowed in a test
                             // name: spe9/SPE9_CP_SHORT at 1200 x 800 becomes spe9_1200x800. Two
                             // runs of one directory at the same size would therefore clash.
                             const std::string run = info.param.run;
                             return run.substr(0, run.find('/')) + "_" + std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

}  // namespace
