// The faces of faults as an object of their own, on cases that `flow`
// wrote: the fault of tinyfault (columns I = 3..5 stand 5 m deeper, so each
// of their top two layers lies against the next layer across the fault) and
// the connections of tinynnc (between columns two apart: no face). The
// faces against the connections the independent reader opm.io.ecl reads,
// the picture, and the page's layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

#include <nlohmann/json.hpp>

#include "EclReference.h"
#include "IColormap.h"
#include "Renderer.h"
#include "SceneExport.h"
#include "SceneParts.h"
#include "Viewer.h"
#include "TestHost.h"
#include "ktModel.h"
#include "ktcommand.h"

using nlohmann::json;

namespace {

class FaultFacesTest : public ::testing::Test {
public:
    using PairList = std::initializer_list<std::pair<const char*, const char*>>;

    FaultFacesTest() : host({"View1"}, &store) {}

    bool Run(const char* className, PairList ids, PairList props = {}) {
        ktProp idList = Pairs({{"ViewerID", "View1"}});
        for (const auto& p : ids) idList.AddPair(CString(p.first), CString(p.second));
        return MakeCommand(className, idList, Pairs(props))->Execute(false);
    }
    // The case imported (grid and init file) and shown as "Grid", with the
    // fault faces "Faults" on it.
    void Show(const std::string& fixture) {
        ktProp ids = Pairs({{"Vendor", "TORV"}, {"ModelID", "M"}, {"PropManangerID", "M_PROP"},
                            {"WellManagerID", "M_WELL"}, {"IsImportInitProp", "true"}});
        ids.AddPair("PathName", CString(ecltest::FixtureBase(fixture) + ".EGRID"));
        ASSERT_TRUE(MakeCommand("ktCommandImportGridInit", ids, ktProp())->Execute(false));
        ASSERT_TRUE(Run("ktCommandAddModelToView", {{"ModelID", "M"}, {"ModelGroupObjID", "Grid"}}));
        ASSERT_TRUE(Run("ktCommandAddFaultFaces", {{"ModelGroupObjID", "Grid"}, {"FaultFacesID", "Faults"}}));
    }
    // The page's layer of the fault faces (null when there is none), its
    // triangles in model coordinates, the connection each one names and its
    // colour code.
    json Exported(std::vector<std::array<float, 9>>& triangles, std::vector<uint32_t>& connections,
                  std::vector<uint16_t>& codes) {
        json scene;
        exporter.Update(host.Viewer(), 400, 300, scene);
        json layer;
        for (const json& l : scene["layers"])
            if (l["kind"] == "faultfaces") layer = l;
        if (layer.is_null()) return layer;
        // The page's buffer: quantised positions as differences from the
        // corner before, over the box that follows the header.
        std::string geometry;
        EXPECT_TRUE(exporter.GetGeometry(layer["id"], geometry));
        EXPECT_EQ(geometry.compare(0, 4, "DVZQ"), 0);
        uint32_t faces = 0, corners = 0;
        std::memcpy(&faces, geometry.data() + 4, 4);
        std::memcpy(&corners, geometry.data() + 8, 4);
        EXPECT_EQ(corners, 3u);
        double box[6];
        std::memcpy(box, geometry.data() + 16, sizeof box);
        std::vector<uint16_t> q(9 * size_t(faces));
        if (!q.empty()) std::memcpy(q.data(), geometry.data() + 64 + 4 * size_t(faces), 2 * q.size());
        for (size_t k = 3; k < q.size(); ++k) q[k] = static_cast<uint16_t>(q[k] + q[k - 3]);
        slack = 1e-3;
        for (int a = 0; a < 3; ++a) slack = std::max(slack, 1e-3 + 0.5 * (box[3 + a] - box[a]) / 65535);
        triangles.assign(faces, {});
        for (uint32_t f = 0; f < faces; ++f)
            for (int k = 0; k < 9; ++k)
                triangles[f][k] = static_cast<float>(box[k % 3] + (box[3 + k % 3] - box[k % 3]) * q[9 * f + k] / 65535.0);
        connections.assign(faces, 0);
        for (uint32_t f = 0; f < faces; ++f) {
            std::memcpy(&connections[f], geometry.data() + 64 + 4 * size_t(f), 4);
            if (f > 0) connections[f] += connections[f - 1];
        }
        std::string packed;
        EXPECT_TRUE(exporter.GetValues(layer["id"], packed));
        EXPECT_EQ(packed.size(), 8 + 2 * size_t(faces));
        codes.assign(faces, 0);
        if (faces) std::memcpy(codes.data(), packed.data() + 8, 2 * size_t(faces));
        return layer;
    }
    RenderImage Picture() {
        RenderImage image;
        std::string error;
        EXPECT_TRUE(renderer.Render(host.Viewer(), 400, 300, image, error)) << error;
        return image;
    }

    ktModelManager store;
    TestHost host;
    webscene::CSceneExporter exporter;
    CViewerRenderer renderer;
    double slack = 1e-3;  // how near the page's positions come: the quantisation's half step
};

// 0-based (i, j, k) of a 1-based global index of the reference.
struct Cell {
    int i, j, k;
};
Cell CellOf(int global, const json& dims) {
    const int n = global - 1, nx = dims[0], ny = dims[1];
    return {n % nx, (n / nx) % ny, n / (nx * ny)};
}

// Depths of cell (i, j, k) at pillar corner (di, dj) from the reference
// ZCORN: top and bottom.
std::pair<float, float> Depths(const json& ref, Cell c, int di, int dj) {
    const int nx = ref["dims"][0], ny = ref["dims"][1];
    auto at = [&](int dk) {
        return ref["zcorn"][(2 * c.i + di) + 2 * nx * ((2 * c.j + dj) + 2 * ny * (2 * c.k + dk))].get<float>();
    };
    return {at(0), at(1)};
}

}  // namespace

// A face for each connection across the fault, lying in the plane of the
// fault (x = 200, between columns I = 2 and 3), between the depths where
// both cells reach, valued by its TRANNNC; the colours span the
// transmissibilities. Connections between columns that are not side by
// side have none.
struct ReferenceCase {
    const char* fixture;
    size_t faces;
};

class FaultFacesFromReference : public FaultFacesTest, public ::testing::WithParamInterface<ReferenceCase> {};

TEST_P(FaultFacesFromReference, FacesFollowTheReferenceConnections) {
    REQUIRE_REFERENCE_READER();
    const ReferenceCase c = GetParam();
    {
        ASSERT_NO_FATAL_FAILURE(Show(c.fixture));
        const json& ref = ecltest::Reference(c.fixture);
        ASSERT_FALSE(ref.is_null());
        const std::vector<int> nnc1 = ref["nnc1"], nnc2 = ref["nnc2"];
        const std::vector<float> trans = ref["trannnc"];
        ASSERT_EQ(nnc1.size(), trans.size());
        std::vector<std::array<float, 9>> triangles;
        std::vector<uint32_t> faceConnections;
        std::vector<uint16_t> codes;
        const json layer = Exported(triangles, faceConnections, codes);
        ASSERT_TRUE(layer.is_object());
        ASSERT_EQ(faceConnections.size(), 2 * c.faces);
        ASSERT_EQ(triangles.size(), 2 * c.faces);
        if (c.faces == 0) return;
        EXPECT_FLOAT_EQ(layer["palette"]["min"].get<float>(), *std::min_element(trans.begin(), trans.end()));
        EXPECT_FLOAT_EQ(layer["palette"]["max"].get<float>(), *std::max_element(trans.begin(), trans.end()));
        EXPECT_EQ(layer["palette"]["logarithmic"], true);
        double area = 0;
        for (size_t f = 0; f < c.faces; ++f) {
            const int n = static_cast<int>(faceConnections[2 * f]);
            EXPECT_EQ(faceConnections[2 * f + 1], faceConnections[2 * f]);
            const Cell a = CellOf(nnc1[n], ref["dims"]), b = CellOf(nnc2[n], ref["dims"]);
            SCOPED_TRACE(testing::Message() << "connection " << n);
            ASSERT_EQ(a.i, 2);  // the downthrown side, across to I = 2
            ASSERT_EQ(b.i, 1);
            ASSERT_EQ(a.j, b.j);
            // Both cells' depths on the fault's two pillars (y = 100 j and
            // 100 (j + 1)): the face spans where they overlap.
            for (int t = 0; t < 2; ++t) {
                // The palette entry the pictures give its transmissibility.
                COLORPALETTE logarithmic;
                logarithmic.EnableLogarithmic(true);
                EXPECT_EQ(codes[2 * f + t], webscene::ColourCodes({trans[n]}, logarithmic, layer["palette"]["min"],
                                                                  layer["palette"]["max"])[0]);
                const std::array<float, 9>& p = triangles[2 * f + t];
                for (int v = 0; v < 3; ++v) {
                    EXPECT_NEAR(p[3 * v], 200.0f, slack);
                    const int dj = p[3 * v + 1] > 100.0f * a.j + 50.0f ? 1 : 0;
                    EXPECT_NEAR(p[3 * v + 1], 100.0f * (a.j + dj), slack);
                    const auto da = Depths(ref, a, 0, dj), db = Depths(ref, b, 1, dj);
                    EXPECT_GE(p[3 * v + 2], std::max(da.first, db.first) - slack);
                    EXPECT_LE(p[3 * v + 2], std::min(da.second, db.second) + slack);
                }
                const double uy = p[4] - p[1], uz = p[5] - p[2], vy = p[7] - p[1], vz = p[8] - p[2];
                area += 0.5 * std::fabs(uy * vz - uz * vy);
            }
        }
        // Together the faces cover each overlap whole: 5 m by 100 m each.
        // (The positions within `slack` each: a face's sides within 2 slack.)
        EXPECT_NEAR(area, 10 * 5.0 * 100.0, 0.1 + 10 * 2 * (5.0 + 100.0) * slack);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FaultFacesFromReference,
                         ::testing::Values(ReferenceCase{"tinyfault/TINYFAULT", 10}, ReferenceCase{"tinynnc/TINYNNC", 0}),
                         [](const auto& info) { return std::string(info.param.faces ? "Fault" : "ColumnsApart"); });

// The model's cells hidden, the fault seen from beside: the upper
// connections (the larger transmissibility) in the palette's last colour
// above the lower ones in its first; nothing of either without the object.
TEST_F(FaultFacesTest, PictureShowsTheFacesInTheirTransmissibilitysColour) {
    ASSERT_NO_FATAL_FAILURE(Show("tinyfault/TINYFAULT"));
    ASSERT_TRUE(Run("ktCommandViewerSet", {}, {{"Lighting", "false"}}));
    ASSERT_TRUE(Run("ktCommandSetBackground", {}, {{"SingleColor", "3355443"}}));
    ASSERT_TRUE(Run("ktCommandVisObjSet", {{"VisObjID", "Grid"}}, {{"Visible", "false"}}));
    // Depths ten times: the faces are 5 m high on a fault 500 m long.
    ASSERT_TRUE(Run("ktCommandRotateScale", {}, {{"Rotate", "{-90,0,-90}"}, {"Scale", "{1,1,10}"}}));
    COLORPALETTE palette;
    const PALETTECOLOR low = palette.GetColor(0.0f), high = palette.GetColor(1.0f);
    const int lowColour = low.r << 16 | low.g << 8 | low.b, highColour = high.r << 16 | high.g << 8 | high.b;
    ASSERT_NE(lowColour, highColour);
    struct Rows {
        int count = 0;
        double meanY = 0;
    };
    auto find = [](const RenderImage& image, int colour) {
        Rows rows;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                if (image.GetPixel(x, y) == colour) ++rows.count, rows.meanY += y;
        if (rows.count) rows.meanY /= rows.count;
        return rows;
    };
    const RenderImage shown = Picture();
    const Rows upper = find(shown, highColour), lower = find(shown, lowColour);
    EXPECT_GT(upper.count, 3000);
    EXPECT_GT(lower.count, 3000);
    EXPECT_LT(upper.meanY, lower.meanY);

    ASSERT_TRUE(Run("ktCommandVisObjSet", {{"VisObjID", "Faults"}}, {{"Visible", "false"}}));
    const RenderImage hidden = Picture();
    EXPECT_EQ(find(hidden, highColour).count, 0);
    EXPECT_EQ(find(hidden, lowColour).count, 0);
}

// The page gets a layer of its own: the faces as triangles, valued by
// TRANNNC, a logarithmic palette over the transmissibilities, and the
// connection of each face.
TEST_F(FaultFacesTest, PageGetsALayerOfTheFaces) {
    ASSERT_NO_FATAL_FAILURE(Show("tinyfault/TINYFAULT"));
    std::vector<std::array<float, 9>> triangles;
    std::vector<uint32_t> connections;
    std::vector<uint16_t> codes;
    const json layer = Exported(triangles, connections, codes);
    ASSERT_TRUE(layer.is_object());
    EXPECT_EQ(layer["id"], "Grid/Faults");
    EXPECT_EQ(layer["display"], "Grid");
    EXPECT_EQ(layer["faces"], 20);
    EXPECT_EQ(layer["hasValues"], true);

    // Hidden, the layer goes; shown again, it is back.
    ASSERT_TRUE(Run("ktCommandVisObjSet", {{"VisObjID", "Faults"}}, {{"Visible", "false"}}));
    EXPECT_TRUE(Exported(triangles, connections, codes).is_null());
    ASSERT_TRUE(Run("ktCommandVisObjSet", {{"VisObjID", "Faults"}}, {{"Visible", "true"}}));
    EXPECT_EQ(Exported(triangles, connections, codes)["faces"], 20);
}

// What the faces' colours mean: a legend of their own beside the property
// legend, titled TRANNNC with its unit, spanning the transmissibilities of
// the connections shown, with ticks at round values of the logarithmic
// scale; it lies over no text, no other legend and no cell of the model.
class FaultLegendTest : public FaultFacesTest, public ::testing::WithParamInterface<std::pair<int, int>> {};

INSTANTIATE_TEST_SUITE_P(Sizes, FaultLegendTest,
                         ::testing::Values(std::make_pair(1600, 1200), std::make_pair(1200, 800)),
                         [](const auto& info) {
                             return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

TEST_P(FaultLegendTest, LegendOfTheFacesSpansTheirTransmissibilitiesAndLiesOverNothing) {
    const auto [width, height] = GetParam();
    ASSERT_NO_FATAL_FAILURE(Show("tinyfault/TINYFAULT"));
    ASSERT_TRUE(Run("ktCommandSetBackground", {}, {{"SingleColor", "3355443"}}));
    ASSERT_TRUE(Run("ktCommandSelectProperty", {{"ModelGroupObjID", "Grid"}},
                    {{"ActivePropName", "PORO"}, {"ActivePropType", "静态属性"}}));
    ASSERT_TRUE(Run("ktCommandShowLegend", {{"ModelGroupObjID", "Grid"}}, {{"EnableShow", "true"}}));
    ASSERT_TRUE(Run("ktCommandShowAxis3D", {{"ModelGroupObjID", "Grid"}}, {{"EnableShow", "true"}}));
    ASSERT_TRUE(Run("ktCommandAddTitle", {{"ModelGroupObjID", "Grid"}}));
    ASSERT_TRUE(Run("ktCommandRotateScale", {}, {{"Rotate", "{-60,0,30}"}, {"Scale", "{1,1,10}"}}));

    sceneparts::SceneParts parts;
    sceneparts::Walk(*dynamic_cast<CViewer*>(host.Viewer()), width, height, parts);
    ASSERT_EQ(parts.displayParts.size(), 1u);
    const sceneparts::FaultFacesPart* faces = nullptr;
    const sceneparts::LegendPart *faults = nullptr, *property = nullptr;
    std::vector<std::pair<std::string, sceneparts::Box>> texts;
    for (const sceneparts::Part& part : parts.displayParts[0].parts) {
        if (const auto* f = std::get_if<sceneparts::FaultFacesPart>(&part)) faces = f;
        if (const auto* l = std::get_if<sceneparts::LegendPart>(&part)) (l->kind == "faultfaces" ? faults : property) = l;
        if (const auto* axes = std::get_if<sceneparts::AxesPart>(&part))
            for (const sceneparts::AxisText& text : axes->texts) texts.push_back({"axis text " + text.text, text.box});
        if (const auto* title = std::get_if<sceneparts::TitlePart>(&part)) texts.push_back({"title", title->box});
    }
    ASSERT_TRUE(faces && faults && property);
    ASSERT_TRUE(faults->placed && property->placed);
    EXPECT_EQ(faults->title, "TRANNNC (cP.rm3/day/bar)");

    // The range: the shown connections' transmissibilities.
    const std::vector<float>& trans = store.Find("M")->GetNonNeighbourConnections().GetTransmissibility();
    ASSERT_FALSE(faces->connections.empty());
    float low = trans[faces->connections[0]], high = low;
    for (int c : faces->connections) low = std::min(low, trans[c]), high = std::max(high, trans[c]);
    ASSERT_LT(low, high);
    EXPECT_FLOAT_EQ(faults->range.min, low);
    EXPECT_FLOAT_EQ(faults->range.max, high);

    // Round values inside the bar, rising, each as the scale places it.
    ASSERT_GE(faults->ticks.size(), 2u);
    for (size_t n = 0; n < faults->ticks.size(); ++n) {
        const sceneparts::LegendTick& tick = faults->ticks[n];
        const double value = std::stod(tick.text.text);
        const double mantissa = value / std::pow(10.0, std::floor(std::log10(value)));
        EXPECT_NEAR(mantissa, std::round(mantissa), 1e-9) << tick.text.text;
        EXPECT_GE(value, low * (1 - 1e-6)) << tick.text.text;
        EXPECT_LE(value, high * (1 + 1e-6)) << tick.text.text;
        EXPECT_NEAR(tick.at, std::log(value / low) / std::log(double(high) / low), 1e-4) << tick.text.text;
        if (n > 0) {
            EXPECT_GT(tick.at, faults->ticks[n - 1].at);
        }
    }

    // Clear of the other legend, the texts and the window's edges.
    const sceneparts::Box& box = faults->footprint;
    EXPECT_FALSE(box.Overlaps(property->footprint));
    EXPECT_TRUE(box.left >= 0 && box.top >= 0 && box.right <= width && box.bottom <= height);
    ASSERT_FALSE(texts.empty());
    for (const auto& [what, at] : texts) EXPECT_FALSE(box.Overlaps(at)) << what << " lies under the faults' legend";
    // And of the model: no pixel the cells change lies in it.
    RenderImage with, without;
    std::string error;
    ASSERT_TRUE(renderer.Render(host.Viewer(), width, height, with, error)) << error;
    ASSERT_TRUE(Run("ktCommandVisObjSet", {{"VisObjID", "Grid"}}, {{"Visible", "false"}}));
    ASSERT_TRUE(renderer.Render(host.Viewer(), width, height, without, error)) << error;
    int drawn = 0, under = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (with.GetPixel(x, y) == without.GetPixel(x, y)) continue;
            ++drawn;
            under += x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
        }
    EXPECT_GT(drawn, width * height / 40) << "the model hardly shows";
    EXPECT_EQ(under, 0) << "model pixels under the faults' legend";
}

// The command's outcomes, each through its message; a refused object is not
// made.
TEST_F(FaultFacesTest, AddCommandReportsItsOutcome) {
    ASSERT_NO_FATAL_FAILURE(Show("tinyfault/TINYFAULT"));
    EXPECT_EQ(host.loger->Infos().back(), "添加断层面对象 成功");
    struct Case {
        const char* display;
        const char* name;
        std::string error;
    } cases[] = {{"Grid", "Faults", "添加断层面对象 失败"},  // the name is taken
                 {"Grid", "Grid", "添加断层面对象 失败"},
                 {"Nowhere", "F2", "不能找到对象 Nowhere"},
                 {nullptr, "F2", "获取命令ktCommandAddFaultFaces的ID参数 ModelGroupObjID 失败"}};
    for (const Case& c : cases) {
        host.loger->messages.clear();
        const bool ran = c.display ? Run("ktCommandAddFaultFaces", {{"ModelGroupObjID", c.display}, {"FaultFacesID", c.name}})
                                   : Run("ktCommandAddFaultFaces", {{"FaultFacesID", c.name}});
        EXPECT_FALSE(ran) << c.error;
        EXPECT_EQ(host.loger->Errors(), std::vector<std::string>{c.error});
    }
    EXPECT_EQ(host.Viewer()->GetTopObj()->GetVisObjectTree()->FindVisObject("F2", true), nullptr);
}
