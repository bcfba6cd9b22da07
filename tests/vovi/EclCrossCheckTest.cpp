// The readers of the binary record format against the independent reader
// opm.io.ecl on the fixtures that `flow` wrote (scripts/make-fixtures.sh):
// dimensions, active cells, pillars and corner depths, static values and
// units, report steps with their dates and solution arrays, and wells.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "EclReference.h"
#include "ktGrid.h"
#include "ktWell.h"
#include "vovi.h"

using ecltest::FixtureBase;
using ecltest::Reference;
using nlohmann::json;

namespace {

// Reads a fixture through ktEclGridFile or ktEclRestartFile and compares the result, value by
// value, with the JSON that Reference gives for the same case name. The parameterised tests stop
// at once when the reference is null or the read fails, since everything after that indexes both
// sides with the same cell, step and well numbers. Floating-point values are compared for
// equality, so a different rounding shows as a failure. The two plain tests at the end do without
// the reference.
class EclCrossCheck : public ::testing::TestWithParam<const char*> {};

// Takes the block's data as floats without asking IsIntType, so it fits real-valued blocks such as
// the solution arrays.
std::vector<float> Floats(const TORVPropBlock& block) {
    const float* v = block.data.as<float>();
    return std::vector<float>(v, v + block.count);
}

}  // namespace

TEST_P(EclCrossCheck, GridAndStaticValuesMatchTheReferenceReader) {
    REQUIRE_REFERENCE_READER();
    const json& ref = Reference(GetParam());
    ASSERT_FALSE(ref.is_null());
    ktEclGridFile file(CString(ecltest::CaseFile(GetParam(), "EGRID")));
    ASSERT_TRUE(file.Read()) << file.GetErrorMessage().str();
    const EclGridCase& c = file.GetCase();

    EXPECT_EQ(std::vector<int>(c.dims.get(), c.dims.get() + 3), ref["dims"].get<std::vector<int>>());
    ASSERT_EQ(c.GetCells(), ref["active"].get<int>());
    EXPECT_EQ(std::vector<float>(c.coord.get(), c.coord.get() + c.coordCount), ref["coord"].get<std::vector<float>>());
    EXPECT_EQ(std::vector<float>(c.zcorn.get(), c.zcorn.get() + c.zcornCount), ref["zcorn"].get<std::vector<float>>());
    // The active cells in natural order, as the grid made from the case
    // holds them.
    AUptr<ktGrid> grid = ktGrid::CreateCornerPoint("G", c.dims, c.coord, c.coordCount, c.zcorn, c.zcornCount, c.actnum);
    ASSERT_TRUE(grid);
    ASSERT_EQ(grid->GetCells(), c.GetCells());
    std::vector<int> naturals, expected;
    // Maps a position p among the active cells to the cell's natural index: with three cells of
    // which the middle one is inactive, naturals is {0, 2}. The static arrays below need this map.
    for (int p = 0; p < c.GetCells(); ++p) naturals.push_back(grid->GetCellNaturalIndex(p));
    const int total = ref["dims"][0].get<int>() * ref["dims"][1].get<int>() * ref["dims"][2].get<int>();
    for (int n = 0; n < total; ++n)
        if (ref["actnum"].is_null() || ref["actnum"][n].get<int>() != 0) expected.push_back(n);
    EXPECT_EQ(naturals, expected);
    // Calling get on a JSON null throws, so the reference must hold an empty array for a case that
    // has no such data.
    EXPECT_EQ(c.mapAxes, ref["mapaxes"].get<std::vector<float>>());
    EXPECT_EQ(c.nnc1, ref["nnc1"].get<std::vector<int>>());
    EXPECT_EQ(c.nnc2, ref["nnc2"].get<std::vector<int>>());
    EXPECT_EQ(c.nncTransmissibility, ref["trannnc"].get<std::vector<float>>());

    EXPECT_EQ(c.unitSystem, ref["unitSystem"].get<int>());
    EXPECT_EQ(std::vector<int>({c.startDate.year, c.startDate.month, c.startDate.day}),
              ref["startDate"].get<std::vector<int>>());
    std::set<std::string> names, refNames;
    for (const auto& block : c.properties) {
        names.insert(block->name.str());
        ASSERT_TRUE(ref["init"].contains(block->name.str())) << block->name.str();
        const json& r = ref["init"][block->name.str()];
        const std::vector<double> values = r["values"].get<std::vector<double>>();
        EXPECT_EQ(block->IsIntType(), r["type"] == "INTE") << block->name.str();
        ASSERT_EQ(block->count, c.GetCells());
        // Arrays of every grid cell are reduced to the active cells.
        const bool perGridCell = static_cast<int>(values.size()) == total;
        for (int p = 0; p < block->count; ++p) {
            // With naturals {0, 2}, active cell 1 is values[2] in an array over the whole grid and
            // values[1] in one over the active cells. When all cells are active, perGridCell is
            // true for both kinds, but naturals[p] is then p.
            const double want = values[perGridCell ? naturals[p] : p];
            const double got = block->IsIntType() ? block->data.as<int>()[p] : block->data.as<float>()[p];
            // An integer fits a double exactly and is compared as it is; a real reference value is
            // first narrowed to float, so that digits a float cannot hold do not count as a
            // difference.
            ASSERT_EQ(got, block->IsIntType() ? want : static_cast<float>(want)) << block->name.str() << " " << p;
        }
    }
    for (const auto& item : ref["init"].items()) refNames.insert(item.key());
    // The loop above finds blocks that the reference lacks; equal name sets also catch an array
    // that the reader dropped.
    EXPECT_EQ(names, refNames);
}

TEST_P(EclCrossCheck, ReportStepsAndWellsMatchTheReferenceReader) {
    REQUIRE_REFERENCE_READER();
    const json& ref = Reference(GetParam());
    ASSERT_FALSE(ref.is_null());
    ktEclRestartFile file(CString(ecltest::CaseFile(GetParam(), "UNRST")));
    ASSERT_TRUE(file.Read()) << file.GetErrorMessage().str();
    EXPECT_EQ(file.GetCells(), ref["active"].get<int>());
    ASSERT_EQ(file.GetTotalTimeSteps(), static_cast<int>(ref["steps"].size()));
    for (int i = 0; i < file.GetTotalTimeSteps(); ++i) {
        const json& step = ref["steps"][i];
        SCOPED_TRACE("report step " + std::to_string(step["seq"].get<int>()));
        EXPECT_EQ(file.GetTimeStep(i), step["seq"].get<int>());
        const TORVDate date = file.GetTime(i);
        EXPECT_EQ(std::vector<int>({date.year, date.month, date.day}), step["date"].get<std::vector<int>>());
        std::map<std::string, AUptr<TORVPropBlock>> blocks;
        for (int j = 0; j < file.GetPropertyCount(i); ++j) blocks[file.GetProperty(i, j)->name.str()] = file.GetProperty(i, j);
        // Checked in one direction: each reference array must be among the blocks, while a block
        // the reference lacks, such as a derived SOIL, is let through.
        for (const auto& item : step["solution"].items()) {
            ASSERT_TRUE(blocks.count(item.key())) << item.key();
            EXPECT_EQ(Floats(*blocks[item.key()]), item.value().get<std::vector<float>>()) << item.key();
        }
        // SOIL is derived where the file has no SOIL of its own.
        if (!step["solution"].contains("SOIL")) {
            ASSERT_TRUE(blocks.count("SOIL"));
            const std::vector<float> soil = Floats(*blocks["SOIL"]);
            const std::vector<float> swat = step["solution"]["SWAT"].get<std::vector<float>>();
            const bool gas = step["solution"].contains("SGAS");
            // The subtraction is done in float and in this order because the check is for
            // equality: 1 - (swat + sgas) may round differently in the last bit. Without SGAS the
            // gas term is zero, so swat 0.25 gives 0.75.
            for (size_t p = 0; p < soil.size(); ++p)
                ASSERT_EQ(soil[p], 1.0f - swat[p] - (gas ? step["solution"]["SGAS"][p].get<float>() : 0.0f));
        }
        EXPECT_EQ(blocks["PRESSURE"]->unit.str(), ref["unitSystem"] == 2 ? "PSIA" : "BARSA");

        // Wells, in the model store's tables.
        const json& w = step["wells"];
        const TORVWELL& well = file.GetWell(i);
        // The constructor takes table 3 before table 2, each with the count of its own header, so
        // the arguments do not follow the index order.
        ktWellCollection wells(file.GetTimeStep(i), file.GetIntePar(i), file.GetInteParSize(i), file.GetCharPar(i),
                               file.GetCharParSize(i), well.data[0], well.header[0].count, well.data[1],
                               well.header[1].count, well.data[3], well.header[3].count, well.data[2],
                               well.header[2].count, well.data[4], well.header[4].count);
        ASSERT_TRUE(wells.IsValid());
        ASSERT_EQ(wells.GetTotalWells(), w["count"].get<int>());
        // Row widths of the flat reference arrays. Unused connection slots take up room too, hence
        // maxConnections and not the well's own count: with 3 slots of 25 values, connection 2 of
        // well 1 starts at (1 * 3 + 2) * 25 = 125.
        const int iw = w["iwelWidth"], ic = w["iconWidth"], slots = w["maxConnections"], xw = w["xwelWidth"];
        for (int n = 0; n < wells.GetTotalWells(); ++n) {
            const json& iwel = w["IWEL"];
            EXPECT_EQ(wells.GetWellName(n).str(), w["ZWEL"][n * w["zwelWidth"].get<int>()].get<std::string>());
            // The reference counts cells from 1 and the collection from 0, so a stored 3 is read
            // as 2. Without a connection number the methods give the well's own cell, with one the
            // connection's cell.
            EXPECT_EQ(wells.GetCellNaturalIIndex(n), iwel[n * iw + 0].get<int>() - 1);
            EXPECT_EQ(wells.GetCellNaturalJIndex(n), iwel[n * iw + 1].get<int>() - 1);
            EXPECT_EQ(wells.GetTotalPerfs(n), iwel[n * iw + 4].get<int>());
            const int type = iwel[n * iw + 6], status = iwel[n * iw + 10];
            // Types 1 and 3 keep their number, 4 becomes 2 and any other value 0.
            EXPECT_EQ(wells.GetWellType(n), type == 1 ? 1 : type == 3 ? 3 : type == 4 ? 2 : 0);
            EXPECT_EQ(wells.GetWellStatus(n), status == 1 ? 1 : 0);
            for (int s = 0; s < wells.GetTotalPerfs(n); ++s) {
                const int at = (n * slots + s) * ic;
                EXPECT_EQ(wells.GetCellNaturalIIndex(n, s), w["ICON"][at + 1].get<int>() - 1);
                EXPECT_EQ(wells.GetCellNaturalJIndex(n, s), w["ICON"][at + 2].get<int>() - 1);
                EXPECT_EQ(wells.GetCellNaturalKIndex(n, s), w["ICON"][at + 3].get<int>() - 1);
                // A connection counts as open only in an open well: a positive status value in a
                // shut well still gives 0.
                EXPECT_EQ(wells.GetPerfStatus(n, s), status == 1 && w["ICON"][at + 5].get<int>() > 0 ? 1 : 0);
            }
            const int bhp = wells.FindWellDyn("WBHP");
            ASSERT_GE(bhp, 0);
            EXPECT_EQ(wells.GetWellDynValue(n, bhp), w["XWEL"][n * xw + 6].get<float>());
            EXPECT_EQ(wells.GetWellDynValue(n, wells.FindWellDyn("WOPR")), w["XWEL"][n * xw + 0].get<float>());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, EclCrossCheck,
                         ::testing::Values("tiny/TINY553", "tinyact/TINYACT", "tinyfmt/TINYFMT", "tinynnc/TINYNNC", "tinyfault/TINYFAULT", "spe1/SPE1CASE1",
                                           "spe9/SPE9_CP_SHORT"),
                         [](const auto& info) {
                             // Names the test after the folder, so "tiny/TINY553" gives "tiny".
                             // GoogleTest does not accept a slash here and needs unique names, so
                             // two cases from one folder would clash.
                             std::string name = info.param;
                             return name.substr(0, name.find('/'));
                         });

// What the tiny deck says about its wells: the water injector is shut for
// the last two of its seven report steps, the producer stays open.
TEST(EclRestartFile, TheTinyDecksShutInjectorIsNeverOpen) {
    ktEclRestartFile file(CString(FixtureBase("tiny/TINY553") + ".UNRST"));
    ASSERT_TRUE(file.Read()) << file.GetErrorMessage().str();
    ASSERT_EQ(file.GetTotalTimeSteps(), 7);
    for (int i = 0; i < 7; ++i) {
        const TORVWELL& well = file.GetWell(i);
        // Both tables are flat, with 12 integers for each well and 6 for each connection: desc[12
        // + 6] is item 6 of the second well, and perf[2 * 6 + 5] is item 5 of the third
        // connection.
        const int* desc = well.data[TORVWELL::nWellDesc].as<int>();
        const int* perf = well.data[TORVWELL::nPerfDesc].as<int>();
        EXPECT_EQ(desc[6], 3) << "INJ is a water injector";
        EXPECT_EQ(desc[12 + 6], 1) << "PROD is a producer";
        EXPECT_EQ(desc[10], i < 5 ? 1 : 0) << "INJ at step " << i + 1;
        EXPECT_EQ(desc[12 + 10], 1);
        for (int s = 0; s < 3; ++s) EXPECT_EQ(perf[s * 6 + 5], i < 5 ? 1 : 0) << "INJ connection " << s;
    }
}

// A watcher of the corner depths is told the grid's dimensions and ACTNUM
// first and then sees every depth once, in storage order, as the case holds
// them.
TEST(EclGridFile, TheCornerDepthsAreSeenAsTheyAreRead) {
    for (const char* name : {"tinyact/TINYACT", "spe1/SPE1CASE1", "tinyfmt/TINYFMT"}) {
        ktEclGridFile file(CString(ecltest::CaseFile(name, "EGRID")));
        int dims[3] = {0, 0, 0};
        bool hadActnum = false;
        std::vector<float> seen;
        long long next = 0;
        bool inOrder = true;
        // The outer callback receives the dimensions and returns the one that takes the depths.
        // Both write to this test's locals by reference, so these must outlive the call of Read.
        file.WatchCornerDepths([&](const int d[3], const int* actnum) {
            std::copy(d, d + 3, dims);
            hadActnum = actnum != nullptr;
            return [&](const float* depths, long long first, long long count) {
                // Each piece must start where the one before it ended: after first 0 and count
                // 1000, next is 1000.
                inOrder = inOrder && first == next;
                next = first + count;
                seen.insert(seen.end(), depths, depths + count);
            };
        });
        ASSERT_TRUE(file.Read()) << name << ": " << file.GetErrorMessage().str();
        const EclGridCase& c = file.GetCase();
        EXPECT_EQ(std::vector<int>(dims, dims + 3), std::vector<int>(c.dims.get(), c.dims.get() + 3)) << name;
        EXPECT_EQ(hadActnum, static_cast<bool>(c.actnum)) << name;
        EXPECT_TRUE(inOrder) << name;
        // The order check alone would not notice missing depths at the end; comparing all values
        // does.
        EXPECT_EQ(seen, std::vector<float>(c.zcorn.get(), c.zcorn.get() + c.zcornCount)) << name;
    }
}
