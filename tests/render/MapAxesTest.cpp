// MAPAXES places a grid written in its own frame on the map: the imported
// grid's x and y are map coordinates (so are the pictures, the page's scene
// and the state JSON, which all read them), with the grid unit on the axes.
// A 2 x 1 x 1 grid of unit cells; MAPAXES puts its origin at (1000, 1500)
// with its y axis pointing south.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <string>

#include "ModelFixture.h"
#include "SceneExport.h"
#include "TestHost.h"
#include "ktcommand.h"

namespace {

void WriteGrid(const std::string& path, const char* mapAxes, const char* gridUnit) {
    std::ofstream out(path);
    out << "SPECGRID\n 2 1 1 1 F /\n\nCOORD\n";
    for (int j = 0; j <= 1; ++j)
        for (int i = 0; i <= 2; ++i) out << i << " " << j << " 0 " << i << " " << j << " 1\n";
    out << "/\n\nZCORN\n 8*0 8*1 /\n\n";
    if (*mapAxes) out << "MAPAXES\n " << mapAxes << " /\n\n";
    if (*gridUnit) out << "GRIDUNIT\n " << gridUnit << " /\n\n";
    out << "PORO\n 0.1 0.2 /\n";
}

struct Case {
    const char* name;
    const char* mapAxes;
    const char* gridUnit;
    float box[2][2];  // min x, min y; max x, max y
    const char* xName;
};

class MapAxesTest : public ::testing::TestWithParam<Case> {};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

TEST_P(MapAxesTest, GridStandsWhereTheMapAxesPutIt) {
    const Case& c = GetParam();
    ktModelManager store;
    TestHost host({"View1"}, &store);
    const std::string path = host.dir.File("MAP.GRDECL");
    WriteGrid(path, c.mapAxes, c.gridUnit);
    ASSERT_TRUE(MakeCommand("ktCommandImportGridInit", Pairs({{"Vendor", "TEST"},
                                                              {"PathName", path.c_str()},
                                                              {"ModelID", "MAP"},
                                                              {"PropManangerID", "MAP_PROP"},
                                                              {"WellManagerID", "MAP_WELL"},
                                                              {"IsImportInitProp", "true"}}))
                    ->Execute(false));
    AUptr<ktModel> model = store.Find("MAP");
    ASSERT_FALSE(model.IsEmpty());
    float box[2][3];
    model->GetGrid()->GetCoordsMinMax(box);
    for (int end = 0; end < 2; ++end)
        for (int axis = 0; axis < 2; ++axis) EXPECT_FLOAT_EQ(box[end][axis], c.box[end][axis]) << end << axis;
    EXPECT_FLOAT_EQ(box[0][2], 0.0f);
    EXPECT_FLOAT_EQ(box[1][2], 1.0f);

    // The page's axes name the unit and stand on the map.
    IModelGroupObj* group = AVS3D::CreateModelGroupObj(model.get(), "Grid1");
    group->GetVisObject()->AddToViewer(host.Viewer());
    ASSERT_TRUE(MakeCommand("ktCommandShowAxis3D", Pairs({{"ViewerID", "View1"}, {"ModelGroupObjID", "Grid1"}}),
                            Pairs({{"EnableShow", "true"}}))
                    ->Execute(false));
    ASSERT_TRUE(MakeCommand("ktCommandRotateScale", Pairs({{"ViewerID", "View1"}}), Pairs({{"Rotate", "{-60,0,30}"}}))
                    ->Execute(false));
    webscene::CSceneExporter exporter;
    nlohmann::json scene;
    exporter.Update(host.Viewer(), 400, 300, scene);
    const nlohmann::json& axes = scene["layers"][0]["axes"];
    ASSERT_TRUE(axes.is_object()) << scene.dump();
    EXPECT_EQ(axes["names"][0], c.xName);
    EXPECT_FLOAT_EQ(axes["modelBox"][0][0].get<float>(), c.box[0][0]);
    EXPECT_FLOAT_EQ(axes["modelBox"][1][1].get<float>(), c.box[1][1]);
}

INSTANTIATE_TEST_SUITE_P(
    Grids, MapAxesTest,
    ::testing::Values(Case{"SouthwardY", "1000 1400 1000 1500 1100 1500", "METRES", {{1000, 1499}, {1002, 1500}}, "X (m)"},
                      Case{"TurnedQuarter", "900 1500 1000 1500 1000 1600", "FEET", {{999, 1500}, {1000, 1502}}, "X (ft)"},
                      Case{"AlreadyOnTheMap", "1000 1400 1000 1500 1100 1500", "METRES MAP", {{0, 0}, {2, 1}}, "X (m)"},
                      Case{"NoMapAxes", "", "", {{0, 0}, {2, 1}}, "X"},
                      Case{"AxisPointOnTheOrigin", "1000 1500 1000 1500 1100 1500", "", {{0, 0}, {2, 1}}, "X"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
