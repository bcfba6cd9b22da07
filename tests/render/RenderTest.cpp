// Pictures of small scenes, checked pixel by pixel. The box model M1 has
// 4 x 3 x 2 unit cells (x = i, y = j, depth z = k) and PORO = 0.10 + 0.01
// * position (0.10 .. 0.33). Seen from above (no rotation) in a 400 x 300
// picture the scene is normalised to half a unit per cell and fitted to 80 %
// of the window (160 pixels per normalised unit), so the top face of cell
// (i, j) has its centre at (200 + 80 (i - 1.5), 150 - 80 (j - 1)) and covers
// 80 x 80 pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "IColormap.h"
#include "ModelFixture.h"
#include "Renderer.h"
#include "SceneParts.h"
#include "Viewer.h"
#include "TestHost.h"
#include "ktcommand.h"
#include "../wells/WellFixture.h"

namespace {

const int kWidth = 400, kHeight = 300;

int CellX(int i) { return static_cast<int>(200 + 80 * (i - 1.5)); }
int CellY(int j) { return static_cast<int>(150 - 80 * (j - 1)); }

int Red(int c) { return (c >> 16) & 0xFF; }
int Green(int c) { return (c >> 8) & 0xFF; }
int Blue(int c) { return c & 0xFF; }
bool Near(int a, int b, int tolerance = 2) {
    return std::abs(Red(a) - Red(b)) <= tolerance && std::abs(Green(a) - Green(b)) <= tolerance &&
           std::abs(Blue(a) - Blue(b)) <= tolerance;
}
std::string Hex(int c) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%06X", c);
    return text;
}

// The text form of an opaque palette with control points (position, colour).
CString PaletteText(const char* name, bool discrete, std::initializer_list<std::pair<float, int>> points,
                    float left = 0.0f, float right = 1.0f) {
    CString text = FormatString("%s;0;%d;%02X", name, discrete ? 1 : 0, static_cast<int>(points.size()));
    for (const auto& p : points) {
        const int c = p.second;
        const CString rgba = FormatString("%02X%02X%02XFF", (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
        text += FormatString("%8.6f", p.first) + rgba + rgba;
    }
    return text + FormatString(";2;%8.6f;%8.6f", left, right);
}

// Black at 0 to pure red at 1, blended in RGB: the red byte of a cell is
// 255 times its place on the palette.
CString RedRamp(float left = 0.0f, float right = 1.0f) {
    return PaletteText("Ramp", false, {{0.0f, 0x000000}, {1.0f, 0xFF0000}}, left, right);
}

// Non-background pixels of row y.
int DrawnWidth(const RenderImage& image, int y, int background) {
    int n = 0;
    for (int x = 0; x < image.GetWidth(); ++x) n += image.GetPixel(x, y) != background;
    return n;
}

class RenderTest : public ::testing::Test {
public:
    using PairList = std::initializer_list<std::pair<const char*, const char*>>;

    RenderTest() {
        BoxModelOptions options;
        options.recurrentSteps = 2;
        model = AddBoxModel(store, "M1", options);
        group = AVS3D::CreateModelGroupObj(model.get(), "Grid1");
        group->GetVisObject()->AddToViewer(host.Viewer());
        // Flat colours, so that a face shows its palette colour exactly.
        Run("ktCommandViewerSet", {}, {{"Lighting", "false"}});
        Run("ktCommandSetBackground", {}, {{"SingleColor", "3355443"}});  // 0x333333
        Run("ktCommandSelectProperty", {{"ModelGroupObjID", "Grid1"}},
            {{"ActivePropName", "PORO"}, {"ActivePropType", "静态属性"}});
    }

    bool Run(const char* className, PairList ids, PairList props = {}) {
        ktProp idList = Pairs({{"ViewerID", "View1"}});
        for (const auto& p : ids) idList.AddPair(CString(p.first), CString(p.second));
        return MakeCommand(className, idList, Pairs(props))->Execute(false);
    }
    void SetPalette(const char* object, const CString& text) {
        ASSERT_TRUE(Run("ktCommandVisObjSet", {{"VisObjID", object}}, {{"Colorpalette", text.GetString()}}));
    }

    RenderImage Picture(int width = kWidth, int height = kHeight) {
        RenderImage image;
        std::string error;
        EXPECT_TRUE(renderer.Render(host.Viewer(), width, height, image, error)) << error;
        return image;
    }
    int CellPixel(const RenderImage& image, int i, int j) { return image.GetPixel(CellX(i), CellY(j)); }
    // Red byte of the ramp at the top cell (i, j, 0), position i + 4 j.
    static int RampRed(int i, int j) { return static_cast<int>(std::lround(255.0 * (i + 4 * j) / 23.0)); }

    TestHost host;
    ktModelManager store;
    AUptr<ktModel> model;
    IModelGroupObj* group = nullptr;
    CViewerRenderer renderer;
    static constexpr int kBackground = 0x333333;
};

TEST_F(RenderTest, BackgroundIsTheSingleColourOrTheFourColourFade) {
    RenderImage single = Picture();
    EXPECT_EQ(single.GetPixel(0, 0), kBackground);
    EXPECT_EQ(single.GetPixel(kWidth - 1, kHeight - 1), kBackground);

    // Clockwise from the top left.
    ASSERT_TRUE(Run("ktCommandSetBackground", {},
                    {{"EnableSingleColorMode", "false"}, {"FadeColor", "{16711680,65280,255,16776960}"}}));
    RenderImage fade = Picture();
    EXPECT_TRUE(Near(fade.GetPixel(0, 0), 0xFF0000, 6)) << Hex(fade.GetPixel(0, 0));
    EXPECT_TRUE(Near(fade.GetPixel(kWidth - 1, 0), 0x00FF00, 6)) << Hex(fade.GetPixel(kWidth - 1, 0));
    EXPECT_TRUE(Near(fade.GetPixel(kWidth - 1, kHeight - 1), 0x0000FF, 6));
    EXPECT_TRUE(Near(fade.GetPixel(0, kHeight - 1), 0xFFFF00, 6));
}

TEST_F(RenderTest, CellsTakeTheirValuesColourThroughThePalette) {
    SetPalette("Grid1", RedRamp());
    RenderImage image = Picture();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_TRUE(Near(CellPixel(image, i, j), RampRed(i, j) << 16))
                << "cell " << i << "," << j << ": " << Hex(CellPixel(image, i, j));

    // Clipped to the upper half of the value range (0.215 .. 0.33): every
    // top cell (0.10 .. 0.21) takes the palette's first colour. Seen from
    // below (j then runs downwards) the lower layer (0.22 .. 0.33) shows.
    SetPalette("Grid1", RedRamp(0.5f, 1.0f));
    RenderImage clipped = Picture();
    EXPECT_EQ(CellPixel(clipped, 0, 0), 0x000000);
    EXPECT_EQ(CellPixel(clipped, 3, 2), 0x000000);
    ASSERT_TRUE(Run("ktCommandRotateScale", {}, {{"Rotate", "{180,0,0}"}}));
    RenderImage below = Picture();
    EXPECT_TRUE(Near(CellPixel(below, 3, 0), 0xFF0000)) << Hex(CellPixel(below, 3, 0));  // (3, 2, 1): 0.33
    const int red = static_cast<int>(std::lround(255 * (0.22 - 0.215) / 0.115));       // (0, 0, 1): 0.22
    EXPECT_TRUE(Near(CellPixel(below, 0, 2), red << 16)) << Hex(CellPixel(below, 0, 2));
}

TEST_F(RenderTest, DiscretePaletteStepsHalfWayBetweenItsPoints) {
    // Black at 0 and red at 0.4: values below 0.2 of the range are black,
    // the rest red, with nothing in between.
    SetPalette("Grid1", PaletteText("Steps", true, {{0.0f, 0x000000}, {0.4f, 0xFF0000}}));
    RenderImage image = Picture();
    EXPECT_EQ(CellPixel(image, 0, 0), 0x000000);  // position 0
    EXPECT_EQ(CellPixel(image, 0, 1), 0x000000);  // position 4: 0.17
    EXPECT_EQ(CellPixel(image, 1, 1), 0xFF0000);  // position 5: 0.22
    EXPECT_EQ(CellPixel(image, 3, 2), 0xFF0000);
}

TEST_F(RenderTest, HiddenObjectsAreNotDrawn) {
    EXPECT_NE(CellPixel(Picture(), 1, 1), kBackground);
    ASSERT_TRUE(Run("ktCommandVisObjSet", {{"VisObjID", "Grid1"}}, {{"Visible", "false"}}));
    RenderImage hidden = Picture();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(CellPixel(hidden, i, j), kBackground) << i << "," << j;
}

TEST_F(RenderTest, ThresholdsAndTheIJKBoxHideCells) {
    SetPalette("Grid1", RedRamp());
    // PORO 0.10 .. 0.15: positions 0 .. 5, the top cells of rows j = 0, 1
    // (and (0, 1), (1, 1)); everything else, the lower layer included, is hidden.
    ASSERT_TRUE(Run("ktCommandThresholdSet",
                    {{"ModelGroupObjID", "Grid1"}, {"PropertyName", "PORO"}, {"PropertyType", "静态属性"}},
                    {{"AddThreshold", ""}, {"SetThreshold", "{0.095,0.155}"}}));
    ASSERT_TRUE(Run("ktCommandModelGroupObjSet", {{"ModelGroupObjID", "Grid1"}}, {{"EnableThreshold", "true"}}));
    RenderImage image = Picture();
    EXPECT_TRUE(Near(CellPixel(image, 0, 0), RampRed(0, 0) << 16));
    EXPECT_TRUE(Near(CellPixel(image, 1, 1), RampRed(1, 1) << 16));
    EXPECT_EQ(CellPixel(image, 2, 1), kBackground);
    EXPECT_EQ(CellPixel(image, 3, 2), kBackground);

    // The IJK box I 2..3 of all rows; with the threshold still on only
    // (2, 0) and (3, 0) remain.
    ASSERT_TRUE(Run("ktCommandModelGroupObjSet", {{"ModelGroupObjID", "Grid1"}},
                    {{"IJKExtents", "{2,3,0,2,0,1}"}, {"EnableExtents", "true"}}));
    RenderImage boxed = Picture();
    EXPECT_EQ(CellPixel(boxed, 0, 0), kBackground);
    EXPECT_TRUE(Near(CellPixel(boxed, 2, 0), RampRed(2, 0) << 16));
    EXPECT_TRUE(Near(CellPixel(boxed, 3, 0), RampRed(3, 0) << 16));
    EXPECT_EQ(CellPixel(boxed, 2, 1), kBackground);
}

// Objects made on the display, each on its own with the model's cells
// hidden: which top cells show.
TEST_F(RenderTest, SlicesAndIsoObjectsDrawOnlyTheirCells) {
    struct Case {
        const char* name;
        std::function<void(RenderTest&)> make;
        std::vector<std::pair<int, int>> drawn, empty;
    };
    const std::vector<Case> cases = {
        {"I slice 1",
         [](RenderTest& t) {
             t.Run("ktCommandAddIJKSliceSC", {{"ModelGroupObjID", "Grid1"}, {"IJKSliceID", "S"}});
             t.Run("ktCommandSetIJKSliceSC", {{"SliceID", "S"}}, {{"ISlices", "{1}"}, {"OutlineVisible", "false"}});
         },
         {{1, 0}, {1, 1}, {1, 2}},
         {{0, 1}, {2, 1}, {3, 1}}},
        {"J slices 0 and 2",
         [](RenderTest& t) {
             t.Run("ktCommandAddIJKSliceSC", {{"ModelGroupObjID", "Grid1"}, {"IJKSliceID", "S"}});
             t.Run("ktCommandSetIJKSliceSC", {{"SliceID", "S"}}, {{"JSlices", "{0,2}"}, {"OutlineVisible", "false"}});
         },
         {{0, 0}, {3, 0}, {0, 2}, {3, 2}},
         {{0, 1}, {3, 1}}},
        {"I slice with its axis off",
         [](RenderTest& t) {
             t.Run("ktCommandAddIJKSliceSC", {{"ModelGroupObjID", "Grid1"}, {"IJKSliceID", "S"}});
             t.Run("ktCommandSetIJKSliceSC", {{"SliceID", "S"}}, {{"ISlices", "{1}"}, {"ISlicesEnable", "false"}});
         },
         {},
         {{1, 0}, {1, 1}}},
        // The values at the top nodes run from 0.10 at (0, 0) to 0.15 at
        // (4, 1) and 0.16 at (0, 2): the top of cells (0, 0) and (3, 0) lies
        // between the levels, that of (1, 1) above them.
        {"isovolume 0.10 .. 0.145",
         [](RenderTest& t) {
             t.Run("ktCommandAddIsovolume", {{"ModelGroupObjID", "Grid1"}, {"IsosurfaceID", "V"}});
             t.Run("ktCommandIsovolumeSet", {{"IsosurfaceID", "V"}}, {{"IsoLevel", "{0.145,0.10}"}});
         },
         {{0, 0}, {3, 0}},
         {{1, 1}, {3, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Run("ktCommandVisObjSet", {{"VisObjID", "Grid1"}}, {{"Visible", "false"}}));
        c.make(*this);
        RenderImage image = Picture();
        for (const auto& cell : c.drawn)
            EXPECT_NE(CellPixel(image, cell.first, cell.second), kBackground) << cell.first << "," << cell.second;
        for (const auto& cell : c.empty)
            EXPECT_EQ(CellPixel(image, cell.first, cell.second), kBackground) << cell.first << "," << cell.second;
        // Take the object away for the next case.
        for (const char* name : {"S", "V", "F", "R"}) Run("ktCommandDeleteVisObject", {{"VisObjID", name}});
    }
}

// Seen from the south (rotated -90 degrees about x) the picture shows x
// to the right and depth downwards: the point (x, z) of the plane y = const
// is at window (200 + 80 (x - 2), 150 + 80 (z - 1)).
int SouthX(double x) { return static_cast<int>(std::lround(200 + 80 * (x - 2))); }
int SouthY(double z) { return static_cast<int>(std::lround(150 + 80 * (z - 1))); }

TEST_F(RenderTest, ArbitrarySliceIsTheCutAlongItsLineInTheCellsColours) {
    SetPalette("Grid1", RedRamp());
    ASSERT_TRUE(Run("ktCommandVisObjSet", {{"VisObjID", "Grid1"}}, {{"Visible", "false"}}));
    ASSERT_TRUE(Run("ktCommandRotateScale", {}, {{"Rotate", "{-90,0,0}"}}));
    ASSERT_TRUE(Run("ktCommandAddRSlice", {{"ModelGroupObjID", "Grid1"}, {"RSliceID", "R"}}));
    ASSERT_TRUE(Run("ktCommandSetRSlice", {{"SliceID", "R"}}, {{"RLine", "{0.2,2.5,3.8,2.5}"}}));
    const RenderImage image = Picture();
    // Through the cells of row j = 2, in their values' colours.
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 4; ++i) {
            const int position = i + 8 + 12 * k;
            const int red = static_cast<int>(std::lround(255.0 * position / 23.0));
            const int pixel = image.GetPixel(SouthX(i + 0.5), SouthY(k + 0.5));
            EXPECT_TRUE(Near(pixel, red << 16)) << i << "," << k << ": " << Hex(pixel);
        }
    // It ends where its line ends, inside the cells at x = 0.2 and 3.8.
    EXPECT_NE(image.GetPixel(SouthX(3.7), SouthY(0.5)), kBackground);
    EXPECT_EQ(image.GetPixel(SouthX(3.9), SouthY(0.5)), kBackground);
    EXPECT_EQ(image.GetPixel(SouthX(0.1), SouthY(0.5)), kBackground);
    // Along row j = 0 it shows that row's colours.
    ASSERT_TRUE(Run("ktCommandSetRSlice", {{"SliceID", "R"}}, {{"RLine", "{0.2,0.5,3.8,0.5}"}}));
    EXPECT_TRUE(Near(Picture().GetPixel(SouthX(1.5), SouthY(0.5)), RampRed(1, 0) << 16));
}

// The isosurface is its own object: the model's cells around it keep their
// colours. From the south the front faces of the lower layer (0.22 ..
// 0.25, all above the level) show their own values.
TEST_F(RenderTest, IsosurfaceLeavesTheModelsColours) {
    SetPalette("Grid1", RedRamp());
    ASSERT_TRUE(Run("ktCommandAddIsosurface", {{"ModelGroupObjID", "Grid1"}, {"IsosurfaceID", "F"}}));
    ASSERT_TRUE(Run("ktCommandIsosurfaceSet", {{"IsosurfaceID", "F"}}, {{"IsoLevel", "0.215"}}));
    ASSERT_TRUE(Run("ktCommandRotateScale", {}, {{"Rotate", "{-90,0,0}"}}));
    const RenderImage image = Picture();
    for (int i = 0; i < 4; ++i) {
        const int red = static_cast<int>(std::lround(255.0 * (12 + i) / 23.0));
        const int pixel = image.GetPixel(SouthX(i + 0.5), SouthY(1.5));
        EXPECT_TRUE(Near(pixel, red << 16)) << i << ": " << Hex(pixel);
    }
}

// A slice inside the opaque model shows: the model leaves out its cells
// on the eye's side of the slices. From above, a K slice through the lower
// layer takes the upper layer away; from the south-west, an I slice cuts
// the model open on the side towards the eye.
TEST_F(RenderTest, SlicesInsideTheModelShowThroughACutAway) {
    SetPalette("Grid1", RedRamp());
    ASSERT_TRUE(Run("ktCommandAddIJKSliceSC", {{"ModelGroupObjID", "Grid1"}, {"IJKSliceID", "S"}}));
    ASSERT_TRUE(Run("ktCommandSetIJKSliceSC", {{"SliceID", "S"}}, {{"KSlices", "{1}"}, {"OutlineVisible", "false"}}));
    const RenderImage above = Picture();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) {
            const int red = static_cast<int>(std::lround(255.0 * (i + 4 * j + 12) / 23.0));
            EXPECT_TRUE(Near(CellPixel(above, i, j), red << 16)) << i << "," << j << ": " << Hex(CellPixel(above, i, j));
        }

    ASSERT_TRUE(Run("ktCommandRotateScale", {}, {{"Rotate", "{-60,0,30}"}}));
    ASSERT_TRUE(Run("ktCommandVisObjSet", {{"VisObjID", "S"}}, {{"Visible", "false"}}));
    const RenderImage whole = Picture();
    ASSERT_TRUE(Run("ktCommandSetIJKSliceSC", {{"SliceID", "S"}}, {{"KSlicesEnable", "false"}, {"ISlices", "{2}"}}));
    ASSERT_TRUE(Run("ktCommandVisObjSet", {{"VisObjID", "S"}}, {{"Visible", "true"}}));
    const RenderImage cut = Picture();
    int differing = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) differing += whole.GetPixel(x, y) != cut.GetPixel(x, y);
    EXPECT_GT(differing, 2000);
    // With the slice's surface hidden the model is whole again.
    ASSERT_TRUE(Run("ktCommandSetIJKSliceSC", {{"SliceID", "S"}}, {{"SurfaceVisible", "false"}}));
    const RenderImage outlineOnly = Picture();
    EXPECT_EQ(outlineOnly.GetPixel(kWidth / 2, kHeight / 2), whole.GetPixel(kWidth / 2, kHeight / 2));
}

// The values at the top nodes of column (0, 1) are 0.12 and 0.125 at y = 1
// and 0.16 and 0.165 at y = 2: the surface at 0.145 reaches the top half
// way across the cell, so from above it covers the cell's south part and
// leaves its north part, where whole cells would take all or nothing.
TEST_F(RenderTest, IsosurfaceEndsInsideACellWhereItsLevelIs) {
    SetPalette("Grid1", RedRamp());
    ASSERT_TRUE(Run("ktCommandVisObjSet", {{"VisObjID", "Grid1"}}, {{"Visible", "false"}}));
    ASSERT_TRUE(Run("ktCommandAddIsosurface", {{"ModelGroupObjID", "Grid1"}, {"IsosurfaceID", "F"}}));
    ASSERT_TRUE(Run("ktCommandIsosurfaceSet", {{"IsosurfaceID", "F"}}, {{"IsoLevel", "0.145"}}));
    const RenderImage image = Picture();
    const int south = static_cast<int>(150 - 80 * (1.2 - 1.5)), north = static_cast<int>(150 - 80 * (1.9 - 1.5));
    EXPECT_NE(image.GetPixel(CellX(0), south), kBackground);
    EXPECT_EQ(image.GetPixel(CellX(0), north), kBackground);
}

TEST_F(RenderTest, IsosurfaceTakesTheColourOfItsLevel) {
    SetPalette("Grid1", RedRamp());
    ASSERT_TRUE(Run("ktCommandVisObjSet", {{"VisObjID", "Grid1"}}, {{"Visible", "false"}}));
    ASSERT_TRUE(Run("ktCommandAddIsosurface", {{"ModelGroupObjID", "Grid1"}, {"IsosurfaceID", "F"}}));
    // 0.215, half way up the values, lies between the two layers: the
    // lower layer's cells all touch one above the level and make the
    // surface, in the colour of the middle of the palette.
    ASSERT_TRUE(Run("ktCommandIsosurfaceSet", {{"IsosurfaceID", "F"}}, {{"IsoLevel", "0.215"}}));
    RenderImage image = Picture();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_TRUE(Near(CellPixel(image, i, j), 0x800000)) << Hex(CellPixel(image, i, j));
    // A level above every value crosses no cell.
    ASSERT_TRUE(Run("ktCommandIsosurfaceSet", {{"IsosurfaceID", "F"}}, {{"IsoLevel", "0.5"}}));
    EXPECT_EQ(CellPixel(Picture(), 1, 1), kBackground);
}

// P at step 1 is 10 + position, at step 2 30 + position, but the top cell
// (1, 1) holds 20 at both: re-fitting the colours to each step's values
// would give it two colours.
TEST_F(RenderTest, RecurrentColoursSpanEveryTimeStepUnlessThePaletteHasItsRange) {
    AUptr<ktPropertyManager> manager = model->GetPropertyManager(0);
    for (int step = 1; step <= 2; ++step) {
        std::vector<float> values(24);
        for (int p = 0; p < 24; ++p) values[p] = (step == 1 ? 10.0f : 30.0f) + p;
        values[5] = 20.0f;
        manager->GetRecurPropertyCollection(step)->AddProperty(MakeFloatProperty("P", values, step));
    }
    ASSERT_TRUE(Run("ktCommandSelectProperty", {{"ModelGroupObjID", "Grid1"}},
                    {{"ActivePropName", "P"}, {"ActivePropType", "动态属性"}}));
    SetPalette("Grid1", RedRamp());
    auto at = [&](const char* date) {
        EXPECT_TRUE(Run("ktCommandModelGroupObjSet", {{"ModelGroupObjID", "Grid1"}}, {{"ActiveTime", date}}));
        return Picture();
    };
    const RenderImage first = at("{2020,1,1}"), second = at("{2020,2,1}");
    // Both steps together span 10 .. 53.
    const int red = static_cast<int>(std::lround(255.0 * 10 / 43));
    EXPECT_TRUE(Near(CellPixel(first, 1, 1), red << 16)) << Hex(CellPixel(first, 1, 1));
    EXPECT_TRUE(Near(CellPixel(second, 1, 1), red << 16)) << Hex(CellPixel(second, 1, 1));
    EXPECT_TRUE(Near(CellPixel(first, 0, 0), 0x000000)) << Hex(CellPixel(first, 0, 0));
    const int later = static_cast<int>(std::lround(255.0 * 20 / 43));
    EXPECT_TRUE(Near(CellPixel(second, 0, 0), later << 16)) << Hex(CellPixel(second, 0, 0));

    // A palette that brings its own range, 0 .. 100, keeps it.
    cfColormap ramp;
    ASSERT_TRUE(ramp.FromString(RedRamp()));
    COLORPALETTE fixed = ramp.GetColorPalette();
    fixed.SetDefaultMaxMin(0.0f, 100.0f);
    IVisObject* display = host.Viewer()->GetTopObj()->GetVisObjectTree()->FindVisObject("Grid1", true);
    ASSERT_NE(display, nullptr);
    display->SetColorPalette(fixed);
    const RenderImage own = Picture();
    EXPECT_TRUE(Near(CellPixel(own, 1, 1), 51 << 16)) << Hex(CellPixel(own, 1, 1));
    EXPECT_TRUE(Near(CellPixel(own, 0, 0), 77 << 16)) << Hex(CellPixel(own, 0, 0));
}

TEST_F(RenderTest, SliceOutlineHasItsColourAndWidth) {
    SetPalette("Grid1", RedRamp());
    ASSERT_TRUE(Run("ktCommandVisObjSet", {{"VisObjID", "Grid1"}}, {{"Visible", "false"}}));
    ASSERT_TRUE(Run("ktCommandAddIJKSliceSC", {{"ModelGroupObjID", "Grid1"}, {"IJKSliceID", "S"}}));
    ASSERT_TRUE(Run("ktCommandSetIJKSliceSC", {{"SliceID", "S"}},
                    {{"ISlices", "{1}"}, {"OutlineColor", "65280"}, {"OutlineWidth", "4"}}));
    RenderImage image = Picture();
    // The slice's west edge (x = 1) runs at window x 200 - 80 = 120.
    EXPECT_EQ(image.GetPixel(120, CellY(1)), 0x00FF00);
    EXPECT_NE(image.GetPixel(CellX(1), CellY(1)), 0x00FF00);
    ASSERT_TRUE(Run("ktCommandSetIJKSliceSC", {{"SliceID", "S"}}, {{"SurfaceVisible", "false"}}));
    RenderImage outlineOnly = Picture();
    EXPECT_EQ(outlineOnly.GetPixel(120, CellY(1)), 0x00FF00);
    EXPECT_EQ(outlineOnly.GetPixel(CellX(1), CellY(1)), kBackground);
}

// The default legend stands at the left; from above the model moves right
// of it instead of lying under it.
TEST_F(RenderTest, ModelMovesAsideForTheLegend) {
    SetPalette("Grid1", RedRamp());
    const int cell = RampRed(0, 1) << 16;
    EXPECT_TRUE(Near(Picture().GetPixel(60, CellY(1)), cell)) << Hex(Picture().GetPixel(60, CellY(1)));
    ASSERT_TRUE(Run("ktCommandShowLegend", {{"ModelGroupObjID", "Grid1"}}, {{"EnableShow", "true"}}));
    const RenderImage image = Picture();
    EXPECT_FALSE(Near(image.GetPixel(60, CellY(1)), cell, 20)) << Hex(image.GetPixel(60, CellY(1)));
    // Still 80 % of what is left across: cell (0, 1) is further right.
    int first = -1;
    for (int x = 0; x < kWidth && first < 0; ++x)
        if (Near(image.GetPixel(x, CellY(1)), cell, 2)) first = x;
    EXPECT_GT(first, 90);
}

TEST_F(RenderTest, LegendIsDrawnWhereItsPositionSays) {
    ASSERT_TRUE(Run("ktCommandShowLegend", {{"ModelGroupObjID", "Grid1"}}, {{"EnableShow", "true"}}));
    ASSERT_TRUE(Run("ktCommandLegendSet", {{"LegendID", "Grid1_Legend"}},
                    {{"Position", "{0.80,0.10,0.95,0.90}"}, {"TextColor", "16777215"}}));
    ASSERT_TRUE(Run("ktCommandVisObjSet", {{"VisObjID", "Grid1"}}, {{"Visible", "false"}}));
    SetPalette("Grid1_Legend", RedRamp());
    RenderImage image = Picture();
    // x 320 .. 380 (bar: the left 40 %, 320 .. 344), y from the bottom:
    // 30 .. 270 in the window; high values at the top.
    EXPECT_TRUE(Near(image.GetPixel(330, 32), 0xFF0000, 4)) << Hex(image.GetPixel(330, 32));
    EXPECT_TRUE(Near(image.GetPixel(330, 268), 0x000000, 4)) << Hex(image.GetPixel(330, 268));
    EXPECT_TRUE(Near(image.GetPixel(330, 150), 0x800000, 4)) << Hex(image.GetPixel(330, 150));
    EXPECT_EQ(image.GetPixel(330, 290), kBackground);
    EXPECT_EQ(image.GetPixel(300, 150), kBackground);

    // Horizontal along the bottom.
    ASSERT_TRUE(Run("ktCommandLegendSet", {{"LegendID", "Grid1_Legend"}},
                    {{"Position", "{0.10,0.05,0.90,0.20}"}, {"Direction", "1"}}));
    RenderImage across = Picture();
    // x 40 .. 360, y 240 .. 285, bar the upper 40 %: 240 .. 258.
    EXPECT_TRUE(Near(across.GetPixel(44, 250), 0x000000, 4));
    EXPECT_TRUE(Near(across.GetPixel(356, 250), 0xFF0000, 4)) << Hex(across.GetPixel(356, 250));

    ASSERT_TRUE(Run("ktCommandShowLegend", {{"ModelGroupObjID", "Grid1"}}, {{"EnableShow", "false"}}));
    EXPECT_EQ(Picture().GetPixel(356, 250), kBackground);
}

// A local grid stands in place of the cell it refines: its own PORO (the
// ramp's low end, black) where the host's colour was; hidden, the host's
// colour is back.
TEST_F(RenderTest, LocalGridIsDrawnInPlaceOfItsHostCell) {
    SetPalette("Grid1", RedRamp());
    const float low = 0.10f;
    AddLocalGrid(*model, "FINE", 1, 1, 0, &low);
    // Inside one of the four refined top faces, away from their edges.
    const int x = CellX(1) - 20, y = CellY(1) - 20;
    EXPECT_TRUE(Near(Picture().GetPixel(x, y), 0x000000)) << Hex(Picture().GetPixel(x, y));
    EXPECT_TRUE(Near(CellPixel(Picture(), 2, 1), RampRed(2, 1) << 16));
    ASSERT_TRUE(Run("ktCommandModelGroupObjSet", {{"ModelGroupObjID", "Grid1"}}, {{"HiddenLocalGrids", "{FINE}"}}));
    EXPECT_TRUE(Near(Picture().GetPixel(x, y), RampRed(1, 1) << 16)) << Hex(Picture().GetPixel(x, y));
}

TEST_F(RenderTest, CameraRotationAndLightingChangeThePicture) {
    SetPalette("Grid1", RedRamp());
    const RenderImage top = Picture();
    // Turned half way round the vertical, cell (0, 0) is where (3, 2) was.
    ASSERT_TRUE(Run("ktCommandRotateScale", {}, {{"Rotate", "{0,0,180}"}}));
    EXPECT_TRUE(Near(CellPixel(Picture(), 3, 2), CellPixel(top, 0, 0)));
    ASSERT_TRUE(Run("ktCommandRotateScale", {}, {{"Rotate", "{0,0,180}"}}));

    // Lit, a face turned to the eye is darker than its flat colour.
    ASSERT_TRUE(Run("ktCommandViewerSet", {}, {{"Lighting", "true"}}));
    const int lit = CellPixel(Picture(), 3, 2);
    EXPECT_LT(Red(lit), Red(CellPixel(top, 3, 2)));
    EXPECT_GT(Red(lit), 0);

    // Tilted to look from the south: in perspective the far (north) edge of
    // the top is narrower than the near bottom edge; without, equal.
    ASSERT_TRUE(Run("ktCommandViewerSet", {}, {{"Lighting", "false"}}));
    ASSERT_TRUE(Run("ktCommandRotateScale", {}, {{"Rotate", "{-60,0,0}"}}));
    auto widths = [&](const RenderImage& image) {
        int first = -1, last = -1;
        for (int y = 0; y < image.GetHeight(); ++y)
            if (image.GetPixel(kWidth / 2, y) != kBackground) {
                if (first < 0) first = y;
                last = y;
            }
        return std::make_pair(DrawnWidth(image, first + 3, kBackground), DrawnWidth(image, last - 3, kBackground));
    };
    const auto flat = widths(Picture());
    EXPECT_NEAR(flat.first, flat.second, 3);
    ASSERT_TRUE(Run("ktCommandViewerSet", {}, {{"Perspective", "true"}}));
    const auto deep = widths(Picture());
    EXPECT_LT(deep.first, 0.95 * deep.second) << deep.first << " " << deep.second;
}

TEST_F(RenderTest, WellsFollowTheirSelectionConditionsAndVisibility) {
    SetPalette("Grid1", RedRamp());
    // From above a vertical well is seen end on: its status mark sits on
    // the centre of its column (a shut well's mark is crossed out in white
    // through that centre, so look 3 pixels above it).
    model->GetWellManager(0)->AddWellCollection(welltest::MakeWellCollection(
        1, ktTime(2020, 1, 1), 24,
        {{"P1", 1, 1, {{0, 0, 0}, {0, 0, 1}}}, {"I1", 3, 0, {{3, 2, 0}, {3, 2, 1}}}}));
    ASSERT_TRUE(Run("ktCommandAddWellSC", {{"ModelGroupObjID", "Grid1"}, {"WellObjID", "W"}}));
    ASSERT_TRUE(Run("ktCommandWellGroupObjSet", {{"WellObjID", "W"}}, {{"EnableShowWellStatus", "true"}}));
    const int open = 0x1AD933, shut = 0xE62619;
    auto mark = [](const RenderImage& image, int i, int j) { return image.GetPixel(CellX(i), CellY(j) - 3); };
    RenderImage both = Picture();
    EXPECT_TRUE(Near(mark(both, 0, 0), open, 3)) << Hex(mark(both, 0, 0));
    EXPECT_TRUE(Near(mark(both, 3, 2), shut, 3)) << Hex(mark(both, 3, 2));

    // Only the injectors: the producer's column shows its cell again.
    ASSERT_TRUE(Run("ktCommandWellGroupSCSet", {{"WellObjID", "W"}},
                    {{"DisplayAllWells", "false"}, {"WellNameSC", "I*"}, {"EnableWellNameSC", "true"}}));
    RenderImage injectors = Picture();
    EXPECT_EQ(mark(injectors, 0, 0), 0x000000);
    EXPECT_TRUE(Near(mark(injectors, 3, 2), shut, 3));

    ASSERT_TRUE(Run("ktCommandWellGroupObjSet", {{"WellObjID", "W"}}, {{"Visible", "false"}}));
    EXPECT_TRUE(Near(mark(Picture(), 3, 2), RampRed(3, 2) << 16));
}

// Well profiles seen from the south: P1 (column (1, 1), CPR 2 in the upper
// and 6 in the lower layer) and P2 (column (0, 1), CPR 1 and 1) producers,
// I1 (column (3, 1)) an injector. The longest bar of a kind reaches 0.24
// model units from the well at width factor 1, along the profile angle
// (degrees from +x); test profiles go the other way.
class WellProfilePictureTest : public RenderTest {
public:
    WellProfilePictureTest() {
        model->GetWellManager(0)->AddWellCollection(welltest::MakeWellCollection(
            1, ktTime(2020, 1, 1), 24,
            {{"P1", 1, 1, {{1, 1, 0}, {1, 1, 1}}, {2.0f, 6.0f}},
             {"P2", 1, 1, {{0, 1, 0}, {0, 1, 1}}, {1.0f, 1.0f}},
             {"I1", 3, 1, {{3, 1, 0}, {3, 1, 1}}, {3.0f, 3.0f}}}));
        Run("ktCommandVisObjSet", {{"VisObjID", "Grid1"}}, {{"Visible", "false"}});
        Run("ktCommandRotateScale", {}, {{"Rotate", "{-90,0,0}"}});
        Run("ktCommandAddWellSC", {{"ModelGroupObjID", "Grid1"}, {"WellObjID", "W"}});
        Run("ktCommandWellGroupObjSet", {{"WellObjID", "W"}}, {{"EnableShowLabels", "false"}});
    }
    bool Set(const char* command, PairList props) { return Run(command, {{"WellObjID", "W"}}, props); }
    // The pixel at model x and depth z on the plane of the wells (y = 1.5).
    static int At(const RenderImage& image, double x, double z) { return image.GetPixel(SouthX(x), SouthY(z)); }
    static constexpr int kProducer = 0xE07020, kInjector = 0x2060E0, kProducerTest = 0xF0D030;
};

TEST_F(WellProfilePictureTest, SimulatedProfilesAreBarsPerLayerScaledToTheLargestValue) {
    ASSERT_TRUE(Set("ktCommandWellProfileSet", {{"ProducePerfName", "CPR"}, {"InjectorPerfName", "CPR"}}));
    EXPECT_EQ(At(Picture(), 1.7, 1.5), kBackground);  // profiles not shown yet
    ASSERT_TRUE(Set("ktCommandWellGroupObjSet", {{"EnableShowProfile", "true"}}));
    const RenderImage image = Picture();
    EXPECT_TRUE(Near(At(image, 1.7, 1.5), kProducer)) << Hex(At(image, 1.7, 1.5));  // 6: the whole length
    EXPECT_EQ(At(image, 1.7, 0.5), kBackground);                                    // 2: a third of it
    EXPECT_TRUE(Near(At(image, 1.56, 0.5), kProducer)) << Hex(At(image, 1.56, 0.5));
    EXPECT_EQ(At(image, 0.6, 0.5), kBackground);                                    // P2's 1: a sixth
    EXPECT_TRUE(Near(At(image, 3.7, 0.5), kInjector)) << Hex(At(image, 3.7, 0.5));  // injectors: their own scale

    struct Case {
        const char* name;
        const char* command;
        const char* pair;
        const char* value;
        std::vector<std::pair<double, int>> atLowerLayer;  // x, expected colour
    };
    const std::vector<Case> cases = {
        {"angle 180: to the west", "ktCommandWellProfileSet", "ProfileAnagle", "180",
         {{1.3, kProducer}, {1.7, kBackground}}},
        {"width factor 2", "ktCommandWellProfileSet", "ProfileWidthFactor", "2", {{1.9, kProducer}}},
        // Half transparent over the 0x333333 background.
        {"transparency 0.5", "ktCommandWellGroupObjSet", "SimProfileSurfTransparence", "0.5", {{1.7, 0x8A522A}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Set(c.command, {{c.pair, c.value}}));
        const RenderImage changed = Picture();
        for (const auto& at : c.atLowerLayer)
            EXPECT_TRUE(Near(At(changed, at.first, 1.5), at.second, 3)) << at.first << ": " << Hex(At(changed, at.first, 1.5));
        ASSERT_TRUE(Set("ktCommandWellProfileSet", {{"ProfileAnagle", "0"}, {"ProfileWidthFactor", "1"}}));
        ASSERT_TRUE(Set("ktCommandWellGroupObjSet", {{"SimProfileSurfTransparence", "0"}}));
    }

    // Divided, each layer shows its share of its well: P2's halves against
    // P1's largest share 0.75.
    ASSERT_TRUE(Run("ktCommandWellProfileCalcSet", {{"WellObjID", "W"}, {"PerfDynName", "CPR"}, {"PerfType", "0"}},
                    {{"EnableDivide", "true"}}));
    EXPECT_TRUE(Near(At(Picture(), 0.6, 0.5), kProducer)) << Hex(At(Picture(), 0.6, 0.5));
}

TEST_F(WellProfilePictureTest, TestProfileStandsOppositeWithItsDate) {
    AUptr<ktTestWellTimeStep> test(new ktTestWellTimeStep(ktTime(2020, 1, 1), ktTestWellTimeStep::Producer));
    test->AddLayerSection(AUptr<ktTestWellLayerSection>(new ktTestWellLayerSection(0.0f, 1.0f, AUptrArray<float>(new float[3]{10, 0, 0}), 3)));
    test->AddLayerSection(AUptr<ktTestWellLayerSection>(new ktTestWellLayerSection(1.0f, 2.0f, AUptrArray<float>(new float[3]{5, 0, 0}), 3)));
    AUptr<ktTestWell> well(new ktTestWell("P1"));
    well->AddTimeStep(test);
    AUptr<ktTestWellCollection> tests(new ktTestWellCollection());
    tests->Add(well);
    model->GetWellManager(0)->SetTestWellCollection(tests);
    ASSERT_TRUE(Set("ktCommandWellProfileSet", {{"ProduceTestPerfName", "产液量"}}));
    const RenderImage hidden = Picture();
    EXPECT_EQ(At(hidden, 1.3, 0.5), kBackground);
    ASSERT_TRUE(Set("ktCommandWellGroupObjSet", {{"EnableShowTestProfile", "true"}}));
    const RenderImage image = Picture();
    EXPECT_TRUE(Near(At(image, 1.3, 0.5), kProducerTest)) << Hex(At(image, 1.3, 0.5));  // 10: the whole length
    EXPECT_EQ(At(image, 1.3, 1.5), kBackground);                                         // 5: half of it
    EXPECT_TRUE(Near(At(image, 1.43, 1.5), kProducerTest)) << Hex(At(image, 1.43, 1.5));
    // The date in the test's colour above the profile.
    int dated = 0;
    for (int y = SouthY(0) - 30; y < SouthY(0); ++y)
        for (int x = SouthX(1.4) - 50; x < SouthX(1.4) + 50; ++x) dated += Near(image.GetPixel(x, y), kProducerTest, 40);
    EXPECT_GT(dated, 10);
    // Not within the date tolerance of the active step (2020/01/01): gone.
    ASSERT_TRUE(Run("ktCommandModelGroupObjSet", {{"ModelGroupObjID", "Grid1"}}, {{"ActiveTime", "{2020,2,1}"}}));
    model->GetWellManager(0)->AddWellCollection(
        welltest::MakeWellCollection(2, ktTime(2020, 2, 1), 24, {{"P1", 1, 1, {{1, 1, 0}, {1, 1, 1}}}}));
    EXPECT_EQ(At(Picture(), 1.3, 0.5), kBackground);
}

// Well labels: white bold text with its baseline 8 pixels above the head;
// from above, the head of a well in column (1, 1) is at the cell's centre.
class WellLabelTest : public RenderTest {
public:
    WellLabelTest() { SetPalette("Grid1", RedRamp()); }

    void AddWells(const std::vector<welltest::TestWell>& wells) {
        model->GetWellManager(0)->AddWellCollection(welltest::MakeWellCollection(1, ktTime(2020, 1, 1), 24, wells));
        ASSERT_TRUE(Run("ktCommandAddWellSC", {{"ModelGroupObjID", "Grid1"}, {"WellObjID", "W"}}));
    }
    void SetNickName(const char* well, const char* nickName) {
        model->GetWellManager(0)->SetWellNickName(CString(well), CString(nickName));
    }
    // Near-white pixels of the rows [top, bottom) around the head's column.
    static int WhitePixels(const RenderImage& image, int top, int bottom) {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = CellX(1) - 60; x <= CellX(1) + 60; ++x) n += Near(image.GetPixel(x, y), 0xFFFFFF, 40);
        return n;
    }
    // Rows of a label at the head, and of one a label's height above it.
    static int FirstRow(const RenderImage& image) { return WhitePixels(image, CellY(1) - 20, CellY(1) - 8); }
    static int SecondRow(const RenderImage& image) { return WhitePixels(image, CellY(1) - 34, CellY(1) - 24); }
};

// Where the walk of the viewer placed each well's label (both painters draw
// them there), in the order of the wells.
std::vector<sceneparts::WellMark> PlacedWells(IViewer* viewer) {
    sceneparts::SceneParts parts;
    sceneparts::Walk(*dynamic_cast<CViewer*>(viewer), kWidth, kHeight, parts);
    std::vector<sceneparts::WellMark> out;
    for (const sceneparts::DisplayParts& display : parts.displayParts)
        for (const sceneparts::Part& part : display.parts)
            if (const auto* wells = std::get_if<sceneparts::WellsPart>(&part))
                out.insert(out.end(), wells->wells.begin(), wells->wells.end());
    return out;
}

int WhiteIn(const RenderImage& image, const sceneparts::Box& box) {
    int n = 0;
    for (int y = static_cast<int>(box.top); y < box.bottom; ++y)
        for (int x = static_cast<int>(box.left); x < box.right; ++x) n += Near(image.GetPixel(x, y), 0xFFFFFF, 40);
    return n;
}

TEST_F(WellLabelTest, LabelsOfOneColumnStandApartAndAreDrawnWherePlaced) {
    AddWells({{"P1", 1, 1, {{1, 1, 0}}}});
    const RenderImage one = Picture();
    EXPECT_GT(FirstRow(one), 10);
    EXPECT_EQ(SecondRow(one), 0);
    std::vector<sceneparts::WellMark> wells = PlacedWells(host.Viewer());
    ASSERT_EQ(wells.size(), 1u);
    ASSERT_TRUE(wells[0].labelPlaced);
    EXPECT_FALSE(wells[0].labelPlace.moved);
    EXPECT_GT(WhiteIn(one, wells[0].labelPlace.box), 10);

    // A second well in the same column: its label goes beside the first
    // instead of being written over it.
    Run("ktCommandDeleteVisObject", {{"VisObjID", "W"}});
    AddWells({{"P1", 1, 1, {{1, 1, 0}}}, {"P2", 1, 1, {{1, 1, 1}}}});
    const RenderImage two = Picture();
    wells = PlacedWells(host.Viewer());
    ASSERT_EQ(wells.size(), 2u);
    EXPECT_FALSE(wells[0].labelPlace.box.Overlaps(wells[1].labelPlace.box));
    EXPECT_TRUE(wells[1].labelPlace.moved);
    for (const auto& well : wells) EXPECT_GT(WhiteIn(two, well.labelPlace.box), 10) << well.name;

    ASSERT_TRUE(Run("ktCommandWellGroupObjSet", {{"WellObjID", "W"}}, {{"EnableShowLabels", "false"}}));
    const RenderImage none = Picture();
    EXPECT_FALSE(PlacedWells(host.Viewer())[0].labelPlaced);
    for (const auto& well : wells) EXPECT_EQ(WhiteIn(none, well.labelPlace.box), 0) << well.name;
}

// A label that had to move has a white leader line from its box to the
// head; the label left in place has none. Look half way along the line.
TEST_F(WellLabelTest, AMovedLabelHasALeaderLineToItsWell) {
    auto middle = [](const sceneparts::WellMark& well, double hx, double hy, double& x, double& y) {
        const sceneparts::Box& b = well.labelPlace.box;
        x = 0.5 * (std::min(std::max(hx, b.left), b.right) + hx);
        y = 0.5 * (std::min(std::max(hy, b.top), b.bottom) + hy);
    };
    auto bright = [](const RenderImage& image, double cx, double cy) {
        int n = 0;
        for (int y = static_cast<int>(cy) - 1; y <= static_cast<int>(cy) + 1; ++y)
            for (int x = static_cast<int>(cx) - 1; x <= static_cast<int>(cx) + 1; ++x) {
                const int c = image.GetPixel(x, y);
                n += Red(c) + Green(c) + Blue(c) > 350;
            }
        return n;
    };
    AddWells({{"P1", 1, 1, {{1, 1, 0}}}, {"P2", 1, 1, {{1, 1, 1}}}});
    const RenderImage image = Picture();
    const std::vector<sceneparts::WellMark> wells = PlacedWells(host.Viewer());
    ASSERT_EQ(wells.size(), 2u);
    ASSERT_TRUE(wells[1].labelPlace.moved);
    // The head is below the middle of the label left in place.
    const sceneparts::Box& first = wells[0].labelPlace.box;
    const double hx = 0.5 * (first.left + first.right), hy = first.bottom + 3 + sceneparts::kHeadMarkRadius;
    double x, y;
    middle(wells[1], hx, hy, x, y);
    EXPECT_GE(bright(image, x, y), 2) << x << " " << y;
    // Where a line from the first label would be, there is none.
    EXPECT_EQ(bright(image, hx + 4, first.bottom + 1), 0);
}

// A label as wide as two cells leaves the head of the well in the next
// column clear.
TEST_F(WellLabelTest, ALabelLeavesTheHeadOfAnotherWellClear) {
    AddWells({{"P1", 1, 1, {{1, 1, 0}}}, {"P2", 1, 1, {{2, 1, 0}}}});
    SetNickName("P1", "A-LONG-NAME-FOR-WELL-ONE");
    ASSERT_TRUE(Run("ktCommandWellGroupObjSet", {{"WellObjID", "W"}}, {{"EnableShowWellStatus", "true"}}));
    const RenderImage image = Picture();
    // The other head's mark is whole: its green shows right above its middle.
    EXPECT_TRUE(Near(image.GetPixel(CellX(2), CellY(1) - 3), 0x1AD933, 30)) << Hex(image.GetPixel(CellX(2), CellY(1) - 3));
    const std::vector<sceneparts::WellMark> wells = PlacedWells(host.Viewer());
    ASSERT_EQ(wells.size(), 2u);
    const double r = sceneparts::kHeadMarkRadius;
    const sceneparts::Box mark{CellX(2) - r, CellY(1) - r, CellX(2) + r, CellY(1) + r};
    EXPECT_FALSE(wells[0].labelPlace.box.Overlaps(mark));
}

// Seen from the side the well stands behind the front row of opaque cells:
// its path and perforation still show over the cells, in its colour.
TEST_F(WellLabelTest, PathInsideOpaqueCellsShows) {
    ASSERT_TRUE(Run("ktCommandRotateScale", {}, {{"Rotate", "{-90,0,0}"}}));
    const RenderImage bare = Picture();
    AddWells({{"P1", 1, 1, {{1, 1, 1}}}});
    ASSERT_TRUE(Run("ktCommandWellGroupObjSet", {{"WellObjID", "W"}}, {{"EnableShowLabels", "false"}}));
    const RenderImage image = Picture();
    // Green over the red cells (a thin line is blended with them).
    auto green = [](int c) { return Green(c) > Red(c) + 40 && Green(c) > Blue(c) + 20; };
    int overCells = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) overCells += bare.GetPixel(x, y) != kBackground && green(image.GetPixel(x, y));
    EXPECT_GT(overCells, 20);
}

// From above, the connections show as squares in the well's colour beside
// its head, filled when open.
TEST_F(WellLabelTest, PlanViewShowsTheConnectionsBesideTheWell) {
    AddWells({{"P1", 1, 1, {{1, 1, 0}, {1, 1, 1}}}});
    ASSERT_TRUE(Run("ktCommandWellGroupObjSet", {{"WellObjID", "W"}}, {{"EnableShowLabels", "false"}}));
    auto beside = [](const RenderImage& image) {
        int n = 0;
        for (int y = CellY(1) - 3; y <= CellY(1) + 3; ++y)
            for (int x = CellX(1) + 7; x <= CellX(1) + 20; ++x) n += Near(image.GetPixel(x, y), 0x30D040, 10);
        return n;
    };
    EXPECT_EQ(beside(Picture()), 0);
    ASSERT_TRUE(Run("ktCommandWellGroupObjSet", {{"WellObjID", "W"}}, {{"EnableShowConnections", "true"}}));
    EXPECT_GT(beside(Picture()), 10);
    // The head is marked in the well's colour.
    EXPECT_TRUE(Near(Picture().GetPixel(CellX(1), CellY(1) - 3), 0x30D040, 10));
}

// Fonts that fontconfig lists with Chinese glyphs; empty when there is none.
std::string ChineseFontFamilies() {
    std::string out;
    if (FILE* pipe = popen("fc-list :lang=zh family 2>/dev/null", "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    return out;
}

TEST_F(WellLabelTest, ChineseLabelsDrawTheirGlyphs) {
    if (ChineseFontFamilies().empty())
        GTEST_SKIP() << "no font with Chinese glyphs is installed (scripts/setup.sh installs fonts-wqy-microhei)";
    AddWells({{"P1", 1, 1, {{1, 1, 0}}}});
    // A face without the glyphs draws the same box for every character, so
    // two labels of different characters would give the same picture.
    SetNickName("P1", "北一");
    const RenderImage north = Picture();
    SetNickName("P1", "注二");
    const RenderImage injector = Picture();
    EXPECT_GT(FirstRow(north), 10);
    int differing = 0;
    for (int y = CellY(1) - 25; y < CellY(1) - 3; ++y)
        for (int x = CellX(1) - 40; x <= CellX(1) + 40; ++x) differing += north.GetPixel(x, y) != injector.GetPixel(x, y);
    EXPECT_GT(differing, 20);
}

TEST_F(WellLabelTest, LabelThatIsNotUtf8LeavesTheRestOfThePicture) {
    // A name in another code page, or UTF-8 cut inside a character.
    AddWells({{"P1", 1, 1, {{1, 1, 0}}}});
    SetNickName("P1", "\xB1\xB1\xE5\x8C");
    ASSERT_TRUE(Run("ktCommandShowLegend", {{"ModelGroupObjID", "Grid1"}}, {{"EnableShow", "true"}}));
    ASSERT_TRUE(Run("ktCommandLegendSet", {{"LegendID", "Grid1_Legend"}}, {{"Position", "{0.80,0.10,0.95,0.90}"}}));
    SetPalette("Grid1_Legend", RedRamp());
    const RenderImage image = Picture();
    EXPECT_TRUE(Near(image.GetPixel(330, 32), 0xFF0000, 4)) << Hex(image.GetPixel(330, 32));
    EXPECT_GT(FirstRow(image), 5);
}

TEST_F(RenderTest, NodesWithoutCoordinatesLeaveOutTheirFacesOnly) {
    SetPalette("Grid1", RedRamp());
    // Node 0 is the corner x = y = z = 0 of cell (0, 0, 0).
    model->GetGrid()->GetCoords()[0] = std::nanf("");
    RenderImage image = Picture();
    EXPECT_TRUE(Near(CellPixel(image, 1, 1), RampRed(1, 1) << 16)) << Hex(CellPixel(image, 1, 1));
    EXPECT_TRUE(Near(CellPixel(image, 3, 2), RampRed(3, 2) << 16));
    EXPECT_EQ(image.GetPixel(0, 0), kBackground);
}

TEST_F(RenderTest, FrozenViewerKeepsItsLastPicture) {
    const RenderImage before = Picture();
    ASSERT_TRUE(MakeCommand("ktCommandFreezeViewer", Pairs({{"ViewerID", "View1"}}), Pairs({{"Freeze", "true"}}))
                    ->Execute(false));
    ASSERT_TRUE(Run("ktCommandSetBackground", {}, {{"SingleColor", "255"}}));
    const RenderImage frozen = Picture();
    EXPECT_EQ(frozen.GetPixel(0, 0), kBackground);
    EXPECT_EQ(frozen.GetPixel(CellX(1), CellY(1)), before.GetPixel(CellX(1), CellY(1)));
    // Another size stretches the kept picture.
    EXPECT_EQ(Picture(200, 150).GetPixel(0, 0), kBackground);

    ASSERT_TRUE(MakeCommand("ktCommandFreezeViewer", Pairs({{"ViewerID", "View1"}}), Pairs({{"Freeze", "false"}}))
                    ->Execute(false));
    EXPECT_EQ(Picture().GetPixel(0, 0), 0x0000FF);
}

TEST_F(RenderTest, PngFilesAndRefusedSizes) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(renderer.RenderToPng(host.Viewer(), dir.File("view.png"), 64, 48, error)) << error;
    FILE* file = std::fopen(dir.File("view.png").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    unsigned char magic[8] = {};
    EXPECT_EQ(std::fread(magic, 1, 8, file), 8u);
    std::fclose(file);
    EXPECT_EQ(magic[1], 'P');
    EXPECT_EQ(magic[2], 'N');
    EXPECT_EQ(magic[3], 'G');

    EXPECT_FALSE(renderer.RenderToPng(host.Viewer(), dir.File("missing/view.png"), 64, 48, error));
    EXPECT_NE(error.find("missing/view.png"), std::string::npos) << error;
    RenderImage image;
    EXPECT_FALSE(renderer.Render(host.Viewer(), 0, 48, image, error));
    EXPECT_FALSE(renderer.Render(host.Viewer(), 64, CViewerRenderer::kMaxSize + 1, image, error));
    EXPECT_FALSE(renderer.Render(nullptr, 64, 48, image, error));
}

}  // namespace
