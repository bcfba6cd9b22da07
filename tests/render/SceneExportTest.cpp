// The scene the browser page draws: which cells its layers hold and how
// they are shaded, by the rules the pictures follow. The box model M1 has
// 4 x 3 x 2 unit cells (x = i, y = j, depth z = k); natural index
// i + 4 j + 12 k.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "IColormap.h"
#include "IJKSliceObj.h"
#include "ModelFixture.h"
#include "SceneExport.h"
#include "TestHost.h"
#include "ktcommand.h"

namespace {

class SceneExportTest : public ::testing::Test {
protected:
    using PairList = std::initializer_list<std::pair<const char*, const char*>>;

    SceneExportTest() {
        model = AddBoxModel(store, "M1");
        group = AVS3D::CreateModelGroupObj(model.get(), "Grid1");
        group->GetVisObject()->AddToViewer(host.Viewer());
        Run("ktCommandSelectProperty", {{"ModelGroupObjID", "Grid1"}},
            {{"ActivePropName", "PORO"}, {"ActivePropType", "静态属性"}});
    }
    bool Run(const char* className, PairList ids, PairList props = {}) {
        ktProp idList = Pairs({{"ViewerID", "View1"}});
        for (const auto& p : ids) idList.AddPair(CString(p.first), CString(p.second));
        return MakeCommand(className, idList, Pairs(props))->Execute(false);
    }
    // The layer of that id in a fresh scene; null when there is none.
    nlohmann::json Layer(const std::string& id) {
        exporter.Update(host.Viewer(), 400, 300, scene);
        for (const auto& layer : scene["layers"])
            if (layer["id"] == id) return layer;
        return nullptr;
    }
    std::set<long long> CellsOf(const std::string& id) {
        std::set<long long> cells;
        const nlohmann::json layer = Layer(id);
        if (layer.is_null()) return cells;
        for (size_t f = 0; f < layer["faces"].get<size_t>(); ++f) cells.insert(exporter.CellOfFace(id, f));
        return cells;
    }

    TestHost host;
    ktModelManager store;
    AUptr<ktModel> model;
    IModelGroupObj* group = nullptr;
    webscene::CSceneExporter exporter;
    nlohmann::json scene;
};

// A line of one point shows the cells it lies in, widened by half the
// thickness; switching between a point and a line changes the layer's faces
// each way.
TEST_F(SceneExportTest, ArbitrarySliceOfOnePointHoldsTheCellsItLiesIn) {
    ASSERT_TRUE(Run("ktCommandAddRSlice", {{"ModelGroupObjID", "Grid1"}, {"RSliceID", "R"}}));
    ASSERT_TRUE(Run("ktCommandSetRSlice", {{"SliceID", "R"}}, {{"RLine", "{1.5,1.5}"}, {"Thickness", "0"}}));
    EXPECT_EQ(CellsOf("Grid1/R"), (std::set<long long>{5, 17}));
    EXPECT_EQ(Layer("Grid1/R")["faces"], 10);  // the column's outer faces
    ASSERT_TRUE(Run("ktCommandSetRSlice", {{"SliceID", "R"}}, {{"RLine", "{0.2,1.5,3.8,1.5}"}}));
    const nlohmann::json line = Layer("Grid1/R");
    ASSERT_FALSE(line.is_null());
    EXPECT_GT(line["faces"].get<int>(), 0);
    EXPECT_EQ(CellsOf("Grid1/R").count(4), 1u);  // row j = 1
    ASSERT_TRUE(Run("ktCommandSetRSlice", {{"SliceID", "R"}}, {{"RLine", "{1.5,1.5}"}}));
    EXPECT_EQ(Layer("Grid1/R")["faces"], 10);
    EXPECT_EQ(CellsOf("Grid1/R"), (std::set<long long>{5, 17}));
    ASSERT_TRUE(Run("ktCommandSetRSlice", {{"SliceID", "R"}}, {{"Thickness", "1.2"}}));
    EXPECT_EQ(CellsOf("Grid1/R").size(), 18u);  // columns i 0 .. 2, j 0 .. 2
}

// An IJK slice's layer takes the slice's shading and its surface's opacity.
TEST_F(SceneExportTest, SliceLayerIsShadedByTheSliceAndSeenThroughItsSurface) {
    ASSERT_TRUE(Run("ktCommandAddIJKSliceSC", {{"ModelGroupObjID", "Grid1"}, {"IJKSliceID", "S"}}));
    ASSERT_TRUE(Run("ktCommandSetIJKSliceSC", {{"SliceID", "S"}},
                    {{"ISlices", "{1}"}, {"SurfaceTransparency", "0.25"}}));
    auto* slice = dynamic_cast<CIJKSliceObj*>(
        host.Viewer()->GetTopObj()->GetVisObjectTree()->FindVisObject("S", true));
    ASSERT_NE(slice, nullptr);
    slice->Style().modes[2] = 1;
    dynamic_cast<CVisObject*>(slice->GetSurfaceObj())->Style().modes[2] = 2;
    const nlohmann::json layer = Layer("Grid1/S");
    ASSERT_FALSE(layer.is_null());
    EXPECT_EQ(layer["shading"], 1);
    EXPECT_FLOAT_EQ(layer["opacity"].get<float>(), 0.75f);
    std::set<long long> cells;
    for (long long n : CellsOf("Grid1/S")) cells.insert(n % 4);
    EXPECT_EQ(cells, (std::set<long long>{1}));
}

}  // namespace

namespace {

// The axes' ticks as the pictures place them: on the box of the cells,
// with the decimals their step needs (the 0.5 steps of the 2-unit depth are
// not rounded into "0, 0, 1, 2, 2").
TEST_F(SceneExportTest, AxesCarryTheTicksOfThePictures) {
    ASSERT_TRUE(Run("ktCommandShowAxis3D", {{"ModelGroupObjID", "Grid1"}}, {{"EnableShow", "true"}}));
    ASSERT_TRUE(Run("ktCommandRotateScale", {}, {{"Rotate", "{-60,0,30}"}}));
    const nlohmann::json axes = Layer("Grid1")["axes"];
    ASSERT_TRUE(axes.is_object()) << scene.dump();
    std::vector<std::string> texts[3];
    for (const auto& tick : axes["ticks"]) texts[tick["axis"].get<int>()].push_back(tick["text"]);
    EXPECT_EQ(texts[0], (std::vector<std::string>{"0", "1", "2", "3", "4"}));
    EXPECT_EQ(texts[1], (std::vector<std::string>{"0", "1", "2", "3"}));
    EXPECT_EQ(texts[2], (std::vector<std::string>{"0.0", "0.5", "1.0", "1.5", "2.0"}));
    EXPECT_EQ(axes["names"], (nlohmann::json{"X", "Y", "Z"}));
    // Seen from straight above the z axis is a point, left out.
    ASSERT_TRUE(Run("ktCommandRotateScale", {}, {{"Rotate", "{60,0,-30}"}}));
    EXPECT_EQ(Layer("Grid1")["axes"]["names"], (nlohmann::json{"X", "Y"}));
}

// The model's layer is cut open in front of an IJK slice's surface, as in
// the pictures: the cells on the eye's side of the slice leave the model's
// layer while the slice's layer holds the slice.
TEST_F(SceneExportTest, ModelIsCutOpenInFrontOfASlice) {
    ASSERT_TRUE(Run("ktCommandRotateScale", {}, {{"Rotate", "{-60,0,30}"}}));
    const std::set<long long> whole = CellsOf("Grid1");
    ASSERT_TRUE(Run("ktCommandAddIJKSliceSC", {{"ModelGroupObjID", "Grid1"}, {"IJKSliceID", "S"}}));
    ASSERT_TRUE(Run("ktCommandSetIJKSliceSC", {{"SliceID", "S"}},
                    {{"JSlices", "{1}"}, {"JSlicesEnable", "true"}, {"ISlicesEnable", "false"},
                     {"KSlicesEnable", "false"}}));
    const std::set<long long> cut = CellsOf("Grid1");
    EXPECT_LT(cut.size(), whole.size());
    // Seen from the south (low j nearer), the row j = 0 is cut away.
    for (long long cell : cut) EXPECT_NE(cell / 4 % 3, 0) << "cell " << cell;
    const std::set<long long> slice = CellsOf("Grid1/S");
    ASSERT_FALSE(slice.empty());
    for (long long cell : slice) EXPECT_EQ(cell / 4 % 3, 1) << "cell " << cell;
    // Hiding the slice's surface gives the whole model back.
    ASSERT_TRUE(Run("ktCommandSetIJKSliceSC", {{"SliceID", "S"}}, {{"SurfaceVisible", "false"}}));
    EXPECT_EQ(CellsOf("Grid1"), whole);
}

// The legend's values: the palette's decimals, none for whole numbers; its
// title names no "NULL" unit.
TEST_F(SceneExportTest, LegendOfWholeNumbersHasNoDecimals) {
    ASSERT_TRUE(Run("ktCommandShowLegend", {{"ModelGroupObjID", "Grid1"}}, {{"EnableShow", "true"}}));
    EXPECT_EQ(Layer("Grid1")["legend"]["decimals"], 2);
    EXPECT_EQ(Layer("Grid1")["legend"]["title"]["text"], "PORO (UNIT)");
    ASSERT_TRUE(Run("ktCommandSelectProperty", {{"ModelGroupObjID", "Grid1"}},
                    {{"ActivePropName", "SATNUM"}, {"ActivePropType", "静态属性"}}));
    const nlohmann::json legend = Layer("Grid1")["legend"];
    EXPECT_EQ(legend["decimals"], 0);
    EXPECT_EQ(legend["title"]["text"], "SATNUM");
}

// A local grid is drawn in place of the cell it refines, as a layer of its
// own named after it, coloured by its own values; "HiddenLocalGrids" gives
// the host cell back.
TEST_F(SceneExportTest, LocalGridStandsInPlaceOfItsHostCell) {
    const float poro = 0.5f;
    AddLocalGrid(*model, "FINE", 1, 1, 0, &poro);
    // Natural index 5 is cell (1, 1, 0).
    EXPECT_EQ(CellsOf("Grid1").count(5), 0u);
    const nlohmann::json layer = Layer("Grid1/FINE");
    ASSERT_TRUE(layer.is_object()) << scene.dump();
    EXPECT_EQ(layer["kind"], "localgrid");
    EXPECT_EQ(layer["localGrid"], "FINE");
    EXPECT_EQ(layer["dims"], (nlohmann::json{2, 2, 2}));
    EXPECT_EQ(layer["faces"], 24);  // the outer faces of the 2 x 2 x 2 block
    // Its faces take the palette entry of its own value.
    std::string codes;
    ASSERT_TRUE(exporter.GetValues("Grid1/FINE", codes));
    ASSERT_EQ(codes.compare(0, 4, "DVZC"), 0);
    uint16_t first = 0;
    std::memcpy(&first, codes.data() + 8, sizeof first);
    const float min = layer["palette"]["min"], max = layer["palette"]["max"];
    const double t = std::clamp((poro - min) / (max - min), 0.0f, 1.0f);
    EXPECT_EQ(first, std::lround(t * 255) << 8);
    ASSERT_TRUE(Run("ktCommandModelGroupObjSet", {{"ModelGroupObjID", "Grid1"}}, {{"HiddenLocalGrids", "{FINE}"}}));
    EXPECT_TRUE(Layer("Grid1/FINE").is_null());
    EXPECT_EQ(CellsOf("Grid1").count(5), 1u);
    ASSERT_TRUE(Run("ktCommandModelGroupObjSet", {{"ModelGroupObjID", "Grid1"}}, {{"HiddenLocalGrids", "{}"}}));
    EXPECT_FALSE(Layer("Grid1/FINE").is_null());
}

}  // namespace

namespace {

// A geometry buffer as the page reads it: the differences summed up, the
// positions mapped back into the box.
struct DecodedFaces {
    uint32_t faces = 0, corners = 0;
    double low[3], high[3];
    std::vector<uint32_t> cells;
    std::vector<double> xyz;  // per corner
};

DecodedFaces Decode(const std::string& buffer) {
    DecodedFaces out;
    EXPECT_EQ(buffer.compare(0, 4, "DVZQ"), 0);
    std::memcpy(&out.faces, buffer.data() + 4, 4);
    std::memcpy(&out.corners, buffer.data() + 8, 4);
    std::memcpy(out.low, buffer.data() + 16, sizeof out.low);
    std::memcpy(out.high, buffer.data() + 40, sizeof out.high);
    const size_t numbers = 3 * out.corners;
    EXPECT_EQ(buffer.size(), 64 + 4 * out.faces + 2 * numbers * out.faces);
    out.cells.resize(out.faces);
    if (out.faces) std::memcpy(out.cells.data(), buffer.data() + 64, 4 * out.faces);
    for (size_t f = 1; f < out.faces; ++f) out.cells[f] += out.cells[f - 1];
    std::vector<uint16_t> q(numbers * out.faces);
    if (!q.empty()) std::memcpy(q.data(), buffer.data() + 64 + 4 * out.faces, 2 * q.size());
    for (size_t k = 3; k < q.size(); ++k) q[k] = static_cast<uint16_t>(q[k] + q[k - 3]);
    for (size_t k = 0; k < q.size(); ++k) {
        const int a = static_cast<int>(k % 3);
        out.xyz.push_back(out.low[a] + (out.high[a] - out.low[a]) * q[k] / 65535.0);
    }
    return out;
}

// Every face of the buffer lies on the boundary of its own cell (unit cells:
// cell i + 4 j + 12 k spans [i, i + 1] x [j, j + 1] x [k, k + 1]), within
// one step of the quantisation, and the buffer names the cells the
// exporter holds; a smaller set (the IJK box) comes out the same way.
TEST_F(SceneExportTest, GeometryBufferPutsEachFaceOnItsCell) {
    for (const bool thresholded : {false, true}) {
        if (thresholded) {
            ASSERT_TRUE(Run("ktCommandModelGroupObjSet", {{"ModelGroupObjID", "Grid1"}},
                            {{"IJKExtents", "{0,3,0,2,1,1}"}, {"EnableExtents", "true"}}));
        }
        const nlohmann::json layer = Layer("Grid1");
        std::string buffer;
        ASSERT_TRUE(exporter.GetGeometry("Grid1", buffer));
        const DecodedFaces faces = Decode(buffer);
        // The outer faces of 4 x 3 x 2 cells, or of the lower layer alone.
        EXPECT_EQ(faces.faces, thresholded ? 2u * (12 + 4 + 3) : 2u * (12 + 8 + 6)) << thresholded;
        EXPECT_EQ(layer["faces"], faces.faces);
        EXPECT_EQ(faces.corners, 4u);
        for (int a = 0; a < 3; ++a) {
            EXPECT_EQ(faces.low[a], 0.0);
            EXPECT_EQ(faces.high[a], a == 0 ? 4.0 : a == 1 ? 3.0 : 2.0);
        }
        std::set<uint32_t> layers;
        for (uint32_t f = 0; f < faces.faces; ++f) {
            const uint32_t n = faces.cells[f];
            ASSERT_EQ(n, exporter.CellOfFace("Grid1", f));
            layers.insert(n / 12);
            const double cell[3] = {double(n % 4), double(n / 4 % 3), double(n / 12)};
            for (uint32_t c = 0; c < 4; ++c)
                for (int a = 0; a < 3; ++a) {
                    const double v = faces.xyz[3 * (4 * f + c) + a];
                    EXPECT_NEAR(v, std::round(v), 1e-4) << "face " << f << " corner " << c;
                    EXPECT_GE(v, cell[a] - 1e-4);
                    EXPECT_LE(v, cell[a] + 1 + 1e-4);
                }
        }
        EXPECT_EQ(layers, (thresholded ? std::set<uint32_t>{1} : std::set<uint32_t>{0, 1}));
    }
}

// The changes from the faces a page holds, applied to them, give the faces
// of the new set, whether the set shrinks, moves or grows; a set that keeps
// no face of the one before, or faces asked for from a version that is not
// the one before, come whole.
TEST_F(SceneExportTest, ChangesFromTheFacesHeldGiveTheNewFaces) {
    struct Step {
        const char* extents;
        bool changes;  // the changes are smaller than the whole here
    } steps[] = {{"{0,3,0,2,1,1}", true}, {"{0,1,0,2,0,1}", true}, {"{3,3,0,0,0,0}", false}, {"{0,3,0,2,0,1}", true}};
    Layer("Grid1");
    std::string before;
    ASSERT_TRUE(exporter.GetGeometry("Grid1", before));
    unsigned version = Layer("Grid1")["geometryVersion"];
    for (const Step& step : steps) {
        SCOPED_TRACE(step.extents);
        ASSERT_TRUE(Run("ktCommandModelGroupObjSet", {{"ModelGroupObjID", "Grid1"}},
                        {{"IJKExtents", step.extents}, {"EnableExtents", "true"}}));
        const unsigned now = Layer("Grid1")["geometryVersion"];
        ASSERT_NE(now, version);
        std::string whole, changes, stale;
        ASSERT_TRUE(exporter.GetGeometry("Grid1", whole));
        ASSERT_TRUE(exporter.GetGeometry("Grid1", changes, version));
        ASSERT_TRUE(exporter.GetGeometry("Grid1", stale, version + 1000));
        EXPECT_EQ(stale, whole);
        EXPECT_EQ(changes.substr(0, 4), step.changes ? "DVZP" : "DVZQ") << changes.size() << " of " << whole.size();
        if (changes.compare(0, 4, "DVZP") == 0) {
            EXPECT_LT(changes.size(), whole.size());
            // Applied as the page applies them.
            const DecodedFaces held = Decode(before), wanted = Decode(whole);
            uint32_t faces = 0, from = 0, runs = 0, added = 0, itself = 0, wholeVersion = 0;
            std::memcpy(&faces, changes.data() + 4, 4);
            std::memcpy(&from, changes.data() + 12, 4);
            std::memcpy(&runs, changes.data() + 64, 4);
            std::memcpy(&added, changes.data() + 68, 4);
            std::memcpy(&itself, changes.data() + 72, 4);
            std::memcpy(&wholeVersion, whole.data() + 12, 4);
            EXPECT_EQ(from, version);
            // Both name the version they are.
            EXPECT_EQ(itself, now);
            EXPECT_EQ(wholeVersion, now);
            ASSERT_EQ(faces, wanted.faces);
            // The added faces read as a buffer of their own.
            std::string addedBuffer = whole.substr(0, 64);
            std::memcpy(&addedBuffer[4], &added, 4);
            addedBuffer += changes.substr(80 + 8 * size_t(runs));
            const DecodedFaces fresh = Decode(addedBuffer);
            std::vector<uint32_t> cells;
            std::vector<double> xyz;
            for (uint32_t r = 0, a = 0; r < runs; ++r) {
                uint32_t first = 0, n = 0;
                std::memcpy(&first, changes.data() + 80 + 8 * r, 4);
                std::memcpy(&n, changes.data() + 84 + 8 * r, 4);
                const DecodedFaces& source = first == 0xFFFFFFFFu ? fresh : held;
                const uint32_t at = first == 0xFFFFFFFFu ? a : first;
                ASSERT_LE(at + n, source.faces);
                cells.insert(cells.end(), source.cells.begin() + at, source.cells.begin() + at + n);
                xyz.insert(xyz.end(), source.xyz.begin() + 12 * at, source.xyz.begin() + 12 * (at + n));
                if (first == 0xFFFFFFFFu) a += n;
            }
            EXPECT_EQ(cells, wanted.cells);
            EXPECT_EQ(xyz, wanted.xyz);
        }
        before = whole;
        version = now;
    }
}

// The colour codes are the palette entries the pictures take: 0 below the
// range, the last entry above it, the nearest in between, none for NaN.
TEST(ColourCodesTest, CodeIsThePaletteEntryOfTheValue) {
    const COLORPALETTE palette;
    const struct {
        float value;
        uint16_t code;
    } cases[] = {{std::nanf(""), webscene::kNoValueCode}, {-5.0f, 0}, {10.0f, 0}, {10.0196f, 0x0000},
                 {10.0197f, 0x0100}, {15.0f, 128 << 8}, {20.0f, 0xFF00}, {1e30f, 0xFF00}};
    std::vector<float> values;
    for (const auto& c : cases) values.push_back(c.value);
    const std::vector<uint16_t> codes = webscene::ColourCodes(values, palette, 10.0f, 20.0f);
    ASSERT_EQ(codes.size(), values.size());
    for (size_t k = 0; k < values.size(); ++k) EXPECT_EQ(codes[k], cases[k].code) << values[k];
    // Across the range, the entry of the code is the colour the palette gives.
    values.clear();
    for (int k = 0; k <= 1000; ++k) values.push_back(9.5f + 0.011f * k);
    const std::vector<uint16_t> sweep = webscene::ColourCodes(values, palette, 10.0f, 20.0f);
    for (size_t k = 0; k < values.size(); ++k) {
        const PALETTECOLOR expected = palette.GetColor(COLORPALETTE::ToNormal(10.0f, 20.0f, values[k]));
        const PALETTECOLOR got = palette.GetColorTable()[sweep[k] >> 8];
        EXPECT_EQ((sweep[k] & 0xFF), 0);
        EXPECT_TRUE(expected.r == got.r && expected.g == got.g && expected.b == got.b && expected.a == got.a) << values[k];
    }
}

}  // namespace
