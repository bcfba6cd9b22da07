/*
 * Builds a ktModelManager holding a model, a grid, properties, wells and test wells, has
 * WriteStoreState turn it into JSON, and checks the resulting tree. One test follows known values
 * from the raw arrays to their JSON fields, and the other covers an empty store and parts that
 * fail their checks. The objects are linked first and filled later through shared handles, so the
 * write has to come after the last change to be described.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "RazuFixtures.h"
#include "razu.h"

using namespace razu_test;
using nlohmann::json;

namespace {

// Makes a collection of two wells, P1 with one perforation and I1 with none. The tables must agree
// with the header: two well records of 11 integers make 22, and two perforation records of 6 make
// 12.
AUptr<ktWellCollection> TwoWells(int timeStep) {
    std::vector<int> intePar(67, 0);
    intePar[12] = 11;  // well record width
    intePar[13] = 6;   // perforation record width
    intePar[14] = 1;
    // Header entry 16 is the number of wells.
    intePar[15] = 1;
    intePar[16] = 2;
    intePar[17] = 1;
    // Entries 64 to 66 are day, month and year, which come back as 2011/02/01.
    intePar[64] = 1;
    intePar[65] = 2;
    intePar[66] = 2011;
    std::vector<int> wellDesc(22, 0);
    // The first three entries of a well record are its 1-based cell, so 2, 1, 1 is reported as (1,
    // 0, 0). Entry 4 is 1 for P1 and 0 for I1 (index 11 + 4 = 15), in line with their perforation
    // counts.
    wellDesc[0] = 2, wellDesc[1] = 1, wellDesc[2] = 1, wellDesc[4] = 1, wellDesc[6] = 1;
    wellDesc[11] = 1, wellDesc[12] = 2, wellDesc[13] = 1, wellDesc[15] = 0, wellDesc[17] = 3;
    std::vector<int> perfDesc(12, 0);
    // The cell sits at entries 1 to 3 here, one place later than in a well record.
    perfDesc[0] = 1, perfDesc[1] = 2, perfDesc[2] = 1, perfDesc[3] = 1, perfDesc[5] = 1;
    // RawTexts pads names with blanks to eight characters; the test expects them back without the
    // padding.
    return MakeAUptr<ktWellCollection>(timeStep, RawInts(intePar), 67, RawTexts({"WOPR", "CPR"}), 2,
                                       RawTexts({"P1", "I1"}), 2, RawInts(wellDesc), 22, RawFloats({12.5f, 0}), 2,
                                       RawInts(perfDesc), 12, RawFloats({180, 0}), 2);
}

TEST(WriteStoreState, DescribesModelsManagersAndWells) {
    ktModelManager store;
    std::vector<float> xyz = Lattice(2, 2, 1);
    std::vector<int> gb = Records({2, 4});
    AUptr<ktGrid> grid = MakeAUptr<ktGrid>("CASE1", Dims(2, 2, 1), RawFloats(xyz), static_cast<int>(xyz.size()),
                                           RawInts(gb), static_cast<int>(gb.size()));
    auto model = MakeAUptr<ktModel>("M1", "CASE1", grid);
    auto properties = MakeAUptr<ktPropertyManager>("PM1", grid);
    auto wells = MakeAUptr<ktWellManager>("WM1", grid);
    model->AddPropertyManager(properties, wells);
    // The managers are still empty at this point. What is added to them below must show up in the
    // output, since the store refers to the same objects.
    store.AddModel(model);

    // Step -1 marks data that belongs to no time step: two collections are written later, but
    // totalTimeSteps is 1.
    auto init = MakeAUptr<ktPropertyCollection>(-1, ktTime(2011, 7, 27));
    init->AddProperty(MakeAUptr<ktProperty>("Cells", "NULL", RawFloats({2, 4}), 2, ktProperty::FloatType, -1));
    init->AddProperty(MakeAUptr<ktProperty>("FIPNUM", "", RawInts({3, -1}), 2, ktProperty::IntType, -1));
    // Claims five values but has no array, to see that the count is kept while the minimum becomes
    // null.
    init->AddProperty(MakeAUptr<ktProperty>("EMPTY", "", AUptrArray<char>(), 5, ktProperty::FloatType, -1));
    properties->AddPropertyCollection(init);
    auto step = MakeAUptr<ktPropertyCollection>(4, ktTime(2011, 8, 1));
    step->AddProperty(MakeAUptr<ktProperty>("SWAT", "FRAC", RawFloats({0.25f, 0.75f}), 2, ktProperty::FloatType, 4));
    properties->AddPropertyCollection(step);

    wells->AddWellCollection(TwoWells(4));
    wells->SetWellNickName("P1", "North");
    // A0 is not a well of the collection, yet its nickname must be written too. It is set after P1
    // but comes first in the dump, because nlohmann::json sorts object keys by default.
    wells->SetWellNickName("A0", "First");
    auto testWells = MakeAUptr<ktTestWellCollection>();
    auto testWell = MakeAUptr<ktTestWell>("P1");
    auto test = MakeAUptr<ktTestWellTimeStep>(ktTime(2011, 3, 4), ktTestWellTimeStep::Injector);
    AUptrArray<float> values(new float[2]);
    values[0] = 60;
    values[1] = 12;
    test->AddLayerSection(MakeAUptr<ktTestWellLayerSection>(1200.0f, 1204.5f, values, 2));
    testWell->AddTimeStep(test);
    testWells->AddWell(testWell);
    wells->SetTestWellCollection(testWells);

    json state;
    WriteStoreState(store, state);
    // Checked before indexing because operator[] on a non-const json array would add a missing
    // element instead of failing.
    ASSERT_EQ(state["models"].size(), 1u);
    const json& m = state["models"][0];
    EXPECT_EQ(m["id"], "M1");
    EXPECT_EQ(m["name"], "CASE1");
    const json& g = m["grid"];
    EXPECT_EQ(g["name"], "CASE1");
    EXPECT_EQ(g["valid"], true);
    EXPECT_EQ(g["dims"], json::array({2, 2, 1}));
    EXPECT_EQ(g["totalCells"], 4);
    EXPECT_EQ(g["activeCells"], 2);
    EXPECT_EQ(g["coordsSize"], 54);
    EXPECT_EQ(g["coordsMin"], json::array({0.0, 0.0, -5.0}));
    EXPECT_EQ(g["coordsMax"], json::array({20.0, 40.0, 0.0}));
    // Records 2 and 4 are cells 1 and 3, that is (1,0,0) and (1,1,0), so only J varies.
    EXPECT_EQ(g["naturalIndexMin"], json::array({1, 0, 0}));
    EXPECT_EQ(g["naturalIndexMax"], json::array({1, 1, 0}));

    const json& pm = m["propertyManagers"][0];
    EXPECT_EQ(pm["id"], "PM1");
    EXPECT_EQ(pm["totalTimeSteps"], 1);
    ASSERT_EQ(pm["collections"].size(), 2u);
    const json& c0 = pm["collections"][0];
    EXPECT_EQ(c0["timeStep"], -1);
    EXPECT_EQ(c0["time"], "2011/07/27");
    // Comparing the whole object also catches a missing or additional key, which checks on single
    // fields would not.
    EXPECT_EQ(c0["properties"][0],
              (json{{"name", "Cells"}, {"unit", "NULL"}, {"timeStep", -1}, {"dataType", 1}, {"count", 2},
                    {"min", 2.0}, {"max", 4.0}, {"sum", 6.0}}));
    EXPECT_EQ(c0["properties"][1]["min"], -1);
    EXPECT_EQ(c0["properties"][1]["max"], 3);
    EXPECT_EQ(c0["properties"][1]["sum"], 2.0);
    EXPECT_EQ(c0["properties"][1]["dataType"], 0);
    EXPECT_TRUE(c0["properties"][2]["min"].is_null());
    EXPECT_EQ(c0["properties"][2]["count"], 5);
    EXPECT_EQ(pm["collections"][1]["properties"][0]["sum"], 1.0);

    const json& wm = m["wellManagers"][0];
    EXPECT_EQ(wm["id"], "WM1");
    EXPECT_EQ(wm["nickNames"].dump(), R"({"A0":"First","P1":"North"})");
    const json& wc = wm["wellCollections"][0];
    EXPECT_EQ(wc["timeStep"], 4);
    EXPECT_EQ(wc["valid"], true);
    // The date comes from the header of the well collection, not from the property collection that
    // has the same step number.
    EXPECT_EQ(wc["time"], "2011/02/01");
    EXPECT_EQ(wc["totalWells"], 2);
    EXPECT_EQ(wc["wellDynValues"][0]["name"], "WOPR");
    EXPECT_EQ(wc["perfDynValues"][0]["name"], "CPR");
    ASSERT_EQ(wc["wells"].size(), 2u);
    const json& p1 = wc["wells"][0];
    EXPECT_EQ(p1["name"], "P1");
    EXPECT_EQ(p1["nickName"], "North");
    EXPECT_EQ(p1["cell"], json::array({1, 0, 0}));
    EXPECT_EQ(p1["type"], 1);
    EXPECT_EQ(p1["typeDescription"], "产油井");
    EXPECT_EQ(p1["dynValues"], json::array({12.5}));
    ASSERT_EQ(p1["perfs"].size(), 1u);
    EXPECT_EQ(p1["perfs"][0]["cell"], json::array({1, 0, 0}));
    EXPECT_EQ(p1["perfs"][0]["dynValues"], json::array({180.0}));
    // I1 was given no nickname, so its own name stands in.
    EXPECT_EQ(wc["wells"][1]["nickName"], "I1");
    EXPECT_EQ(wc["wells"][1]["typeDescription"], "注水井");
    EXPECT_EQ(wc["wells"][1]["perfs"].size(), 0u);

    const json& tw = wm["testWells"];
    ASSERT_EQ(tw.size(), 1u);
    EXPECT_EQ(tw[0]["name"], "P1");
    const json& t0 = tw[0]["tests"][0];
    EXPECT_EQ(t0["time"], "2011/03/04");
    EXPECT_EQ(t0["type"], 0);
    EXPECT_EQ(t0["profileData"][0]["unit"], "%");
    // These decimals are exact in float as well as double, so plain equality is enough.
    EXPECT_EQ(t0["sections"][0], (json{{"top", 1200.0}, {"bottom", 1204.5}, {"values", {60.0, 12.0}}}));
}

TEST(WriteStoreState, EmptyStoreAndInvalidParts) {
    ktModelManager store;
    // Old content must disappear: the function replaces the document instead of merging into it.
    json state = {{"stale", 1}};
    WriteStoreState(store, state);
    EXPECT_EQ(state.dump(), R"({"models":[]})");

    // A grid refused by its check and a well collection whose tables are short.
    AUptr<ktGrid> grid = MakeAUptr<ktGrid>("BAD", Dims(2, 0, 1), AUptrArray<char>(), 0, AUptrArray<char>(), 0);
    auto model = MakeAUptr<ktModel>("M1", "BAD", grid);
    auto wells = MakeAUptr<ktWellManager>("WM", grid);
    model->AddPropertyManager(MakeAUptr<ktPropertyManager>("PM", grid), wells);
    std::vector<int> intePar(67, 0);
    // The header announces three wells while each table is empty. The collection is reported as
    // invalid with totalWells 3, but its list of wells stays empty.
    intePar[16] = 3;
    wells->AddWellCollection(MakeAUptr<ktWellCollection>(1, RawInts(intePar), 67, AUptrArray<char>(), 0,
                                                         AUptrArray<char>(), 0, AUptrArray<char>(), 0,
                                                         AUptrArray<char>(), 0, AUptrArray<char>(), 0,
                                                         AUptrArray<char>(), 0));
    store.AddModel(model);
    WriteStoreState(store, state);
    const json& m = state["models"][0];
    EXPECT_EQ(m["grid"]["valid"], false);
    // 2 x 0 x 1 gives no cells, and the refused grid is still described.
    EXPECT_EQ(m["grid"]["totalCells"], 0);
    EXPECT_EQ(m["wellManagers"][0]["wellCollections"][0]["valid"], false);
    EXPECT_EQ(m["wellManagers"][0]["wellCollections"][0]["totalWells"], 3);
    EXPECT_EQ(m["wellManagers"][0]["wellCollections"][0]["wells"].size(), 0u);
    // With no test well collection set the value is null, unlike the nicknames, which are an empty
    // object.
    EXPECT_TRUE(m["wellManagers"][0]["testWells"].is_null());
    EXPECT_EQ(m["wellManagers"][0]["nickNames"].dump(), "{}");
}

}  // namespace
