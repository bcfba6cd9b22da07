// Pictures of corner-point grids: the same box on either coordinate layout
// gives the same picture, and a fault (a throw of half a cell across the
// pillars at i = 2 of the 4 x 3 x 2 box of unit cells) shows its fault
// faces with no gap and nothing drawn outside the grid.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "ModelFixture.h"
#include "Renderer.h"
#include "TestHost.h"
#include "EclRecordWriter.h"
#include "SceneGeometry.h"
#include "ktcommand.h"
#include "../wells/WellFixture.h"

namespace {

const int kWidth = 400, kHeight = 300;
const int kBackground = 0x333333;

bool Near(int a, int b, int tolerance = 2) {
    for (int shift : {16, 8, 0})
        if (std::abs(((a >> shift) & 0xFF) - ((b >> shift) & 0xFF)) > tolerance) return false;
    return true;
}
std::string Hex(int c) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%06X", c);
    return text;
}

class FaultRenderTest : public ::testing::Test {
public:
    using PairList = std::initializer_list<std::pair<const char*, const char*>>;

    // One viewer per grid, "View1", "View2", ... with the model "M<n>"
    // shown as "Grid<n>" in flat colours through a black-to-red ramp.
    FaultRenderTest() : host({"View1", "View2"}, &store) {}

    void Show(int viewer, const BoxModelOptions& options) {
        const std::string n = std::to_string(viewer + 1);
        Display(viewer, AddBoxModel(store, ("M" + n).c_str(), options));
    }
    void Display(int viewer, AUptr<ktModel> shown, const char* property = "PORO") {
        ASSERT_FALSE(shown.IsEmpty());
        const std::string n = std::to_string(viewer + 1);
        AUptr<ktModel>& model = models[viewer];
        model = shown;
        IModelGroupObj* group = AVS3D::CreateModelGroupObj(model.get(), ("Grid" + n).c_str());
        ASSERT_TRUE(group->GetVisObject()->AddToViewer(host.Viewer(viewer)));
        const std::string view = "View" + n, grid = "Grid" + n;
        ASSERT_TRUE(Run(view, "ktCommandViewerSet", {}, {{"Lighting", "false"}}));
        ASSERT_TRUE(Run(view, "ktCommandSetBackground", {}, {{"SingleColor", "3355443"}}));
        ASSERT_TRUE(Run(view, "ktCommandSelectProperty", {{"ModelGroupObjID", grid.c_str()}},
                        {{"ActivePropName", property}, {"ActivePropType", "静态属性"}}));
        ASSERT_TRUE(Run(view, "ktCommandVisObjSet", {{"VisObjID", grid.c_str()}},
                        {{"Colorpalette", "Ramp;0;0;02"
                                          "0.000000000000FF000000FF"
                                          "1.000000FF0000FFFF0000FF;2;0.000000;1.000000"}}));
    }
    bool Run(const std::string& viewer, const char* className, PairList ids, PairList props = {}) {
        ktProp idList = Pairs({{"ViewerID", viewer.c_str()}});
        for (const auto& p : ids) idList.AddPair(CString(p.first), CString(p.second));
        return MakeCommand(className, idList, Pairs(props))->Execute(false);
    }
    RenderImage Picture(int viewer) {
        RenderImage image;
        std::string error;
        EXPECT_TRUE(renderer.Render(host.Viewer(viewer), kWidth, kHeight, image, error)) << error;
        return image;
    }
    // Red byte of cell position p: PORO 0.10 + 0.01 p over 0.10 .. 0.33.
    static int RampRed(int p) { return static_cast<int>(std::lround(255.0 * p / 23.0)); }

    ktModelManager store;
    TestHost host;
    AUptr<ktModel> models[2];
    CViewerRenderer renderer;
};

BoxModelOptions CornerPoint(int faultI = -1, float throwDepth = 0.0f) {
    BoxModelOptions o;
    o.cornerPoint = true;
    o.faultI = faultI;
    o.throwDepth = throwDepth;
    return o;
}

int Differing(const RenderImage& a, const RenderImage& b) {
    int n = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) n += a.GetPixel(x, y) != b.GetPixel(x, y);
    return n;
}

// From above, tilted and lit, in perspective: pixel for pixel the same.
TEST_F(FaultRenderTest, SameBoxGivesTheSamePictureOnEitherLayout) {
    Show(0, BoxModelOptions());
    Show(1, CornerPoint());
    EXPECT_EQ(Differing(Picture(0), Picture(1)), 0);
    for (const char* view : {"View1", "View2"}) {
        ASSERT_TRUE(Run(view, "ktCommandRotateScale", {}, {{"Rotate", "{-60,0,30}"}}));
        ASSERT_TRUE(Run(view, "ktCommandViewerSet", {}, {{"Lighting", "true"}, {"Perspective", "true"}}));
    }
    const RenderImage tilted = Picture(0);
    EXPECT_EQ(Differing(tilted, Picture(1)), 0);
    EXPECT_GT(Differing(tilted, RenderImage(kWidth, kHeight)), kWidth * kHeight / 4);
}

// Slices, isovolumes, arbitrary slices, wells through their cells, axes and
// the legend read the same coordinates from either layout.
TEST_F(FaultRenderTest, EveryObjectDrawsTheSameOnEitherLayout) {
    // Wells need a recurrent step.
    BoxModelOptions shared, corner = CornerPoint();
    shared.recurrentSteps = corner.recurrentSteps = 1;
    Show(0, shared);
    Show(1, corner);
    for (int v = 0; v < 2; ++v) {
        const std::string view = "View" + std::to_string(v + 1), grid = "Grid" + std::to_string(v + 1);
        const char* g = grid.c_str();
        models[v]->GetWellManager(0)->AddWellCollection(welltest::MakeWellCollection(
            1, ktTime(2020, 1, 1), 24, {{"P1", 1, 1, {{3, 1, 0}, {3, 1, 1}}}, {"I1", 3, 1, {{0, 2, 1}}}}));
        ASSERT_TRUE(Run(view, "ktCommandAddWellSC", {{"ModelGroupObjID", g}, {"WellObjID", "W"}}));
        ASSERT_TRUE(Run(view, "ktCommandWellGroupObjSet", {{"WellObjID", "W"}},
                        {{"EnableShowWellStatus", "true"}, {"EnableShowConnections", "true"}}));
        ASSERT_TRUE(Run(view, "ktCommandAddIJKSliceSC", {{"ModelGroupObjID", g}, {"IJKSliceID", "S"}}));
        ASSERT_TRUE(Run(view, "ktCommandSetIJKSliceSC", {{"SliceID", "S"}}, {{"ISlices", "{1}"}}));
        ASSERT_TRUE(Run(view, "ktCommandAddIsovolume", {{"ModelGroupObjID", g}, {"IsosurfaceID", "V"}}));
        ASSERT_TRUE(Run(view, "ktCommandIsovolumeSet", {{"IsosurfaceID", "V"}}, {{"IsoLevel", "{0.145,0.10}"}}));
        ASSERT_TRUE(Run(view, "ktCommandAddRSlice", {{"ModelGroupObjID", g}, {"RSliceID", "R"}}));
        ASSERT_TRUE(Run(view, "ktCommandSetRSlice", {{"SliceID", "R"}}, {{"RLine", "{0.2,2.5,3.8,2.5}"}}));
        ASSERT_TRUE(Run(view, "ktCommandShowAxis3D", {{"ModelGroupObjID", g}}, {{"EnableShow", "true"}}));
        ASSERT_TRUE(Run(view, "ktCommandShowLegend", {{"ModelGroupObjID", g}}, {{"EnableShow", "true"}}));
        ASSERT_TRUE(Run(view, "ktCommandVisObjSet", {{"VisObjID", g}}, {{"Visible", "false"}}));
        ASSERT_TRUE(Run(view, "ktCommandRotateScale", {}, {{"Rotate", "{-60,0,30}"}}));
        ASSERT_TRUE(Run(view, "ktCommandViewerSet", {}, {{"Lighting", "true"}}));
    }
    const RenderImage first = Picture(0);
    EXPECT_EQ(Differing(first, Picture(1)), 0);
    EXPECT_GT(Differing(first, RenderImage(kWidth, kHeight)), kWidth * kHeight / 8);
}

// Seen from the +I side, level (rotated -90 about z, then -90 about x): y
// runs to the right, depth down. The box (y 0 .. 3, depth 0 .. 2.5) is
// fitted at 96 pixels a unit around the window's centre, so y = 0 is at
// x = 56 and depth 0 at y = 30. Above depth 0.5 only the fault faces of the
// cells (1, j, 0) can show, since the columns i >= 2 start there.
TEST_F(FaultRenderTest, FaultFacesFillTheThrowWithNoGapAndNothingAround) {
    Show(0, CornerPoint(2, 0.5f));
    Show(1, CornerPoint());
    for (const char* view : {"View1", "View2"})
        ASSERT_TRUE(Run(view, "ktCommandRotateScale", {}, {{"Rotate", "{-90,0,-90}"}}));
    const RenderImage faulted = Picture(0), plain = Picture(1);
    auto x = [](double y) { return static_cast<int>(200 + 96 * (y - 1.5)); };
    auto y = [](double depth) { return static_cast<int>(150 + 96 * (depth - 1.25)); };
    for (int j = 0; j < 3; ++j) {
        SCOPED_TRACE(testing::Message() << "j " << j);
        const int band = faulted.GetPixel(x(j + 0.5), y(0.25));
        EXPECT_TRUE(Near(band, RampRed(1 + 4 * j) << 16)) << Hex(band);
        // Below, the outer faces of the downthrown column i = 3.
        EXPECT_TRUE(Near(faulted.GetPixel(x(j + 0.5), y(1.0)), RampRed(3 + 4 * j) << 16));
        EXPECT_TRUE(Near(faulted.GetPixel(x(j + 0.5), y(2.25)), RampRed(15 + 4 * j) << 16));
        // Without the fault the same place is the outer face of (3, j, 0).
        EXPECT_TRUE(Near(plain.GetPixel(x(j + 0.5), y(0.25)), RampRed(3 + 4 * j) << 16));
    }
    // The grid's outline, and nothing of the background inside it.
    int inside = 0, outside = 0;
    for (int py = 0; py < kHeight; ++py)
        for (int px = 0; px < kWidth; ++px) {
            const bool background = faulted.GetPixel(px, py) == kBackground;
            if (px > x(0) + 2 && px < x(3) - 2 && py > y(0) + 2 && py < y(2.5) - 2) inside += background;
            if (px < x(0) - 2 || px > x(3) + 2 || py < y(0) - 2 || py > y(2.5) + 2) outside += !background;
        }
    EXPECT_EQ(inside, 0);
    EXPECT_EQ(outside, 0);
}

// From above (80 pixels a unit, the pillars at i = 2 on x = 200), the tops
// of both blocks show in full, as without the throw; only the blend along
// the fault line differs, as the tops now lie at two depths.
TEST_F(FaultRenderTest, FaultedGridFromAboveShowsEveryTop) {
    Show(0, CornerPoint(2, 0.5f));
    Show(1, CornerPoint());
    const RenderImage faulted = Picture(0), plain = Picture(1);
    int elsewhere = 0, gaps = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            if (faulted.GetPixel(x, y) == plain.GetPixel(x, y)) continue;
            if (std::abs(x - 200) > 1) ++elsewhere;
            if (faulted.GetPixel(x, y) == kBackground) ++gaps;
        }
    EXPECT_EQ(elsewhere, 0);
    EXPECT_EQ(gaps, 0);
}

// An inactive cell at made-up depths, or at none, draws nothing: the
// picture stays that of the same grid with the cell at sane depths.
TEST_F(FaultRenderTest, InactiveCellsAtAnyDepthLeaveThePicture) {
    BoxModelOptions o = CornerPoint(2, 0.5f);
    o.inactiveNatural = {23};
    Show(0, o);
    Show(1, o);
    for (const char* view : {"View1", "View2"}) {
        ASSERT_TRUE(Run(view, "ktCommandRotateScale", {}, {{"Rotate", "{-60,0,30}"}}));
        ASSERT_TRUE(Run(view, "ktCommandViewerSet", {}, {{"Lighting", "true"}}));
    }
    const RenderImage sane = Picture(0);
    AUptr<ktGrid> grid = store.Find("M2")->GetGrid();
    for (float depth : {9999.0f, std::nanf(""), -1e30f}) {
        for (int c = 0; c < 8; ++c) grid->GetZcorn()[ZcornIndex(4, 3, 3, 2, 1, c & 1, (c >> 1) & 1, c >> 2)] = depth;
        EXPECT_EQ(Differing(Picture(1), sane), 0) << depth;
    }
}

// The faulted box written as a GRDECL grid (pillars, corner depths, active
// cells, porosity) and imported through the grid import: the same picture as
// the box built in the store, seen from the side and tilted.
TEST_F(FaultRenderTest, FaultedGridsImportedFromGrdeclAndBinaryFilesDrawAsBuilt) {
    const int nx = 4, ny = 3, nz = 2;
    const CornerPointArrays a = BoxCornerPoint(nx, ny, nz, 2, 0.5f);
    const std::string path = host.dir.File("FAULT.GRDECL");
    {
        std::ofstream out(path);
        out << "-- a 4 x 3 x 2 box with a throw of half a cell across the pillars at i = 2\n"
            << "SPECGRID\n " << nx << " " << ny << " " << nz << " 1 F /\n\nCOORD\n";
        for (long long v = 0; v < a.coordCount; ++v) out << a.coord[v] << (v % 6 == 5 ? "\n" : " ");
        out << "/\n\nZCORN\n";
        for (long long v = 0; v < a.zcornCount; ++v) out << a.zcorn[v] << (v % 8 == 7 ? "\n" : " ");
        out << "/\n\nACTNUM\n " << nx * ny * nz << "*1 /\n\nPORO\n";
        char value[32];
        for (int p = 0; p < nx * ny * nz; ++p) {
            std::snprintf(value, sizeof value, "%.9g", 0.1f + 0.01f * p);
            out << value << (p % 4 == 3 ? "\n" : " ");
        }
        out << "/\n";
    }
    auto import = [&](const std::string& file, const char* model) {
        const std::string m = model;
        return MakeCommand("ktCommandImportGridInit", Pairs({{"Vendor", "TEST"},
                                                             {"PathName", file.c_str()},
                                                             {"ModelID", model},
                                                             {"PropManangerID", (m + "_PROP").c_str()},
                                                             {"WellManagerID", (m + "_WELL").c_str()},
                                                             {"IsImportInitProp", "true"}}))
            ->Execute(false);
    };
    ASSERT_TRUE(import(path, "FAULT"));
    ASSERT_TRUE(store.Find("FAULT")->GetGrid()->IsCornerPoint());
    Show(0, CornerPoint(2, 0.5f));
    Display(1, store.Find("FAULT"));
    for (const char* rotation : {"{-90,0,-90}", "{30,0,40}"}) {
        for (const char* view : {"View1", "View2"})
            ASSERT_TRUE(Run(view, "ktCommandRotateScale", {}, {{"Rotate", rotation}}));
        const RenderImage built = Picture(0);
        EXPECT_EQ(Differing(built, Picture(1)), 0) << rotation;
        EXPECT_GT(Differing(built, RenderImage(kWidth, kHeight)), kWidth * kHeight / 8);
    }

    // The same grid in the binary record format (a grid file without init
    // file): the same faces, and the same picture coloured by the generated
    // cell numbers.
    const std::string binary = host.dir.File("FAULT.EGRID");
    EclRecordWriter w;
    ASSERT_TRUE(w.Open(CString(binary)));
    w.WriteInts("GRIDHEAD", std::vector<int>{1, nx, ny, nz});
    w.WriteFloats("COORD", a.coord.get(), a.coordCount);
    w.WriteFloats("ZCORN", a.zcorn.get(), a.zcornCount);
    w.WriteInts("ACTNUM", std::vector<int>(nx * ny * nz, 1));
    w.WriteMessage("ENDGRID");
    ASSERT_TRUE(w.Close()) << w.GetError().str();
    ASSERT_TRUE(import(binary, "FAULTB"));
    const AUptr<ktGrid> grdecl = store.Find("FAULT")->GetGrid(), egrid = store.Find("FAULTB")->GetGrid();
    const std::vector<uint8_t> all(grdecl->GetCells(), 1);
    const scene::VisibleFaces fromText = scene::ExtractFaces(*grdecl, all);
    EXPECT_EQ(fromText.FaceCount(), 52u + 6u);  // outer faces and the fault faces that stick out
    EXPECT_EQ(scene::ExtractFaces(*egrid, all).positions, fromText.positions);
    Run("View1", "ktCommandDeleteVisObject", {{"VisObjID", "Grid1"}});
    Run("View2", "ktCommandDeleteVisObject", {{"VisObjID", "Grid2"}});
    Display(0, store.Find("FAULT"), "Cells");
    Display(1, store.Find("FAULTB"), "Cells");
    const RenderImage text = Picture(0);
    EXPECT_EQ(Differing(text, Picture(1)), 0);
    EXPECT_GT(Differing(text, RenderImage(kWidth, kHeight)), kWidth * kHeight / 8);
}

}  // namespace
