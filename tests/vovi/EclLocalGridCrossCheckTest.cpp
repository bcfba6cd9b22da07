// Local grids against the independent reader opm.io.ecl: the tiny case that
// flow wrote (flow writes no local grids) is given one with the project's
// writer, in the layout of real runs: its block after the main grid in the
// grid file, in the init file before the main grid's region arrays, and in
// every report step after the main grid's solution, with its non-neighbour
// connections (an NNCHEAD section in its block) and their transmissibilities.
// The main grid reads as without it; the local grid's geometry, host cells,
// static and recurrent arrays and connections read as opm.io.ecl reads them.
#include <gtest/gtest.h>

#include <set>

#include "EclReference.h"
#include "VoviTestFiles.h"
#include "vovi.h"

using ecltest::FixtureBase;
using nlohmann::json;
using namespace vovitest;

namespace {

const int kNX = 5, kNY = 5;
const int kLocal[3] = {4, 4, 1};  // host cells i 2-3, j 2-3, k 1 (1-based), each split 2 x 2
// The local grid's connections, 1-based: between its own cells (NNC1,
// NNC2), and from its cells (NNCL) to main-grid cells (NNCG).
const std::vector<int> kOwn[2] = {{1, 2, 3}, {6, 7, 8}};
const std::vector<int> kToHost[2] = {{1, 5, 9, 13}, {6, 6, 11, 11}};

bool Copy(EclRecordFile& in, const EclArray& a, EclRecordWriter& out) {
    AUptrArray<char> data;
    std::vector<double> doubles;
    std::vector<CString> texts;
    switch (a.type.type) {
        case EclType::Inte:
        case EclType::Logi:
            if (!in.ReadInts(a, data)) return false;
            out.WriteInts(a.keyword, data.as<int>(), a.count, a.typeText.GetString());
            return true;
        case EclType::Real:
            if (!in.ReadFloats(a, data)) return false;
            out.WriteFloats(a.keyword, data.as<float>(), a.count);
            return true;
        case EclType::Doub:
            if (!in.ReadDoubles(a, doubles)) return false;
            out.WriteDoubles(a.keyword, doubles);
            return true;
        case EclType::Char:
        case EclType::C0nn:
            if (!in.ReadTexts(a, texts)) return false;
            out.WriteTexts(a.keyword, texts, a.type.elementSize);
            return true;
        case EclType::Mess: out.WriteMessage(a.keyword); return true;
        default: return false;
    }
}

std::vector<int> Ints(EclRecordFile& in, const EclArray& a) {
    AUptrArray<char> data;
    EXPECT_TRUE(in.ReadInts(a, data));
    return std::vector<int>(data.as<int>(), data.as<int>() + a.count);
}

std::vector<float> Floats(const float* values, long long count) { return std::vector<float>(values, values + count); }

std::vector<float> Series(int count, float from, float step) {
    std::vector<float> v;
    for (int n = 0; n < count; ++n) v.push_back(from + step * n);
    return v;
}

// Writes CASE.EGRID, CASE.INIT and CASE.UNRST of `dir`: the tiny case with
// the local grid FINE.
void WriteLocalGridCase(const std::string& dir) {
    const std::string base = FixtureBase("tiny/TINY553");
    for (const char* ext : {".EGRID", ".INIT", ".UNRST"}) {
        EclRecordFile in;
        std::vector<EclArray> arrays;
        ASSERT_TRUE(in.Open(CString(base + ext)) && in.Index(arrays)) << ext;
        EclRecordWriter out;
        ASSERT_TRUE(out.Open(CString(dir + "/CASE" + ext)));
        std::vector<float> coord, zcorn;
        std::vector<int> intehead;
        for (const EclArray& a : arrays) {
            const std::string k = a.keyword.str();
            if (k == "COORD" || k == "ZCORN") {
                AUptrArray<char> data;
                ASSERT_TRUE(in.ReadFloats(a, data));
                (k == "COORD" ? coord : zcorn) = Floats(data.as<float>(), a.count);
            }
            if (k == "INTEHEAD") intehead = Ints(in, a);
            const bool before = std::string(ext) == ".INIT" && k == "TABDIMS";
            if (!before) {
                ASSERT_TRUE(Copy(in, a, out)) << k;
            }
            std::vector<int> head = intehead;
            if (!head.empty()) head[8] = kLocal[0], head[9] = kLocal[1], head[10] = kLocal[2], head[11] = 16;
            if (std::string(ext) == ".EGRID" && k == "ENDGRID") {
                // Pillars and depths of the host cells, split in two each way.
                const float* pillar = coord.data() + 6 * (1 + 1 * (kNX + 1));
                const float top = zcorn[2 + 2 * kNX * 2], bottom = zcorn[2 + 2 * kNX * (2 + 2 * kNY * 1)];
                std::vector<float> localCoord, localZcorn;
                for (int b = 0; b <= kLocal[1]; ++b)
                    for (int c = 0; c <= kLocal[0]; ++c)
                        localCoord.insert(localCoord.end(), {pillar[0] + 50.0f * c, pillar[1] + 50.0f * b, pillar[2],
                                                             pillar[3] + 50.0f * c, pillar[4] + 50.0f * b, pillar[5]});
                localZcorn.assign(64, top);
                localZcorn.insert(localZcorn.end(), 64, bottom);
                std::vector<int> host;
                for (int lj = 0; lj < kLocal[1]; ++lj)
                    for (int li = 0; li < kLocal[0]; ++li) host.push_back(1 + (1 + li / 2) + (1 + lj / 2) * kNX);
                out.WriteTexts("LGR", {CString("FINE"), CString("")});
                out.WriteInts("GRIDHEAD", std::vector<int>{1, kLocal[0], kLocal[1], kLocal[2], 0, 0, 0, 0, 0, 0});
                out.WriteFloats("COORD", localCoord);
                out.WriteFloats("ZCORN", localZcorn);
                out.WriteInts("ACTNUM", std::vector<int>(16, 1));
                out.WriteInts("HOSTNUM", host);
                out.WriteMessage("ENDGRID");
                // Its connections: within it, and to main-grid cells west
                // of its first column of cells.
                out.WriteInts("NNCHEAD", std::vector<int>{3, 1, 0, 0, 0, 0, 0, 0, 0, 0});
                out.WriteInts("NNC1", kOwn[0]);
                out.WriteInts("NNC2", kOwn[1]);
                out.WriteInts("NNCL", kToHost[0]);
                out.WriteInts("NNCG", kToHost[1]);
                out.WriteMessage("ENDLGR");
            }
            if (before) {
                out.WriteTexts("LGR", {CString("FINE"), CString("")});
                out.WriteInts("LGRHEADI", std::vector<int>(45, 0));
                out.WriteInts("INTEHEAD", head);
                out.WriteFloats("PORO", Series(16, 0.1f, 0.01f));
                out.WriteFloats("PERMX", Series(16, 500.0f, 5.0f));
                out.WriteDoubles("TRANNNC", std::vector<double>{0.5, 1.5, 2.5});
                out.WriteDoubles("TRANGL", std::vector<double>{10, 20, 30, 40});
                out.WriteMessage("ENDLGR");
                ASSERT_TRUE(Copy(in, a, out));
            }
            if (std::string(ext) == ".UNRST" && k == "ENDSOL") {
                out.WriteTexts("LGR", {CString("FINE"), CString("")});
                out.WriteInts("LGRHEADI", std::vector<int>(45, 0));
                out.WriteInts("INTEHEAD", head);
                out.WriteMessage("STARTSOL");
                out.WriteFloats("PRESSURE", Series(16, 150.0f + intehead[66] % 7 + intehead[64], 0.5f));
                out.WriteFloats("SWAT", Series(16, 0.2f, 0.01f));
                out.WriteMessage("ENDSOL");
                out.WriteMessage("ENDLGR");
            }
        }
        ASSERT_TRUE(out.Close());
    }
}

std::map<std::string, std::vector<float>> Blocks(const std::vector<AUptr<TORVPropBlock>>& blocks) {
    std::map<std::string, std::vector<float>> out;
    for (const auto& b : blocks)
        out[b->name.str()] = b->IsIntType() ? std::vector<float>(b->data.as<int>(), b->data.as<int>() + b->count)
                                            : Floats(b->data.as<float>(), b->count);
    return out;
}

// The reference's arrays of `count` values, but the headers.
std::map<std::string, std::vector<float>> PerCell(const json& arrays, size_t count) {
    std::map<std::string, std::vector<float>> out;
    for (const auto& item : arrays.items())
        if (item.value().size() == count && item.key() != "INTEHEAD" && item.key().rfind("LGRHEAD", 0) != 0)
            out[item.key()] = item.value().get<std::vector<float>>();
    return out;
}

}  // namespace

TEST(EclLocalGridCrossCheck, LocalGridsReadAsTheReferenceReaderReadsThem) {
    REQUIRE_REFERENCE_READER();
    const std::string dir = CurrentTestDir();
    WriteLocalGridCase(dir);
    const json ref = ecltest::RunReference("ecl_lgr_reference.py", dir + "/CASE");
    ASSERT_FALSE(ref.is_null());

    ktEclGridFile file(CString(dir + "/CASE.EGRID"));
    ASSERT_TRUE(file.Read()) << file.GetErrorMessage().str();
    const EclGridCase& c = file.GetCase();
    EXPECT_EQ(std::vector<int>(c.dims.get(), c.dims.get() + 3), ref["dims"].get<std::vector<int>>());
    EXPECT_EQ(c.GetCells(), ref["active"].get<int>());
    // Every per-cell array of the main grid, the region arrays after the
    // local grid's block among them.
    EXPECT_EQ(Blocks(c.properties), PerCell(ref["initMain"], 75));
    EXPECT_TRUE(Blocks(c.properties).count("FIPNUM"));
    for (const CString& warning : c.warnings) ADD_FAILURE() << warning.str();

    ASSERT_EQ(c.localGrids.size(), 1u);
    const EclLocalGrid& fine = c.localGrids[0];
    const json& grid = ref["gridLocal"]["FINE"];
    EXPECT_EQ(fine.name.str(), "FINE");
    EXPECT_EQ(std::vector<float>(fine.dims, fine.dims + 3),
              std::vector<float>(grid["GRIDHEAD"].begin() + 1, grid["GRIDHEAD"].begin() + 4));
    EXPECT_EQ(fine.cells, 16);
    EXPECT_EQ(Floats(fine.coord.get(), fine.coordCount), grid["COORD"].get<std::vector<float>>());
    EXPECT_EQ(Floats(fine.zcorn.get(), fine.zcornCount), grid["ZCORN"].get<std::vector<float>>());
    EXPECT_EQ(std::vector<float>(fine.hostnum.get(), fine.hostnum.get() + 16), grid["HOSTNUM"].get<std::vector<float>>());
    EXPECT_EQ(Blocks(fine.properties), PerCell(ref["initLocal"]["FINE"], 16));
    EXPECT_EQ(Blocks(fine.properties).size(), 2u);
    // Its connections are its own, not the main grid's.
    auto ints = [](const json& values) {
        std::vector<int> out;
        for (const json& v : values) out.push_back(static_cast<int>(v.get<double>()));
        return out;
    };
    EXPECT_EQ(fine.nnc1, ints(grid["NNC1"]));
    EXPECT_EQ(fine.nnc2, ints(grid["NNC2"]));
    EXPECT_EQ(fine.nncLocal, ints(grid["NNCL"]));
    EXPECT_EQ(fine.nncGlobal, ints(grid["NNCG"]));
    EXPECT_EQ(fine.nnc1, kOwn[0]);  // the reference read what was written
    EXPECT_EQ(fine.nncTransmissibility, ref["initLocal"]["FINE"]["TRANNNC"].get<std::vector<float>>());
    EXPECT_EQ(fine.hostTransmissibility, ref["initLocal"]["FINE"]["TRANGL"].get<std::vector<float>>());
    EXPECT_EQ(fine.hostTransmissibility.size(), 4u);
    EXPECT_TRUE(c.nnc1.empty());

    ktEclRestartFile restart(CString(dir + "/CASE.UNRST"));
    ASSERT_TRUE(restart.Read()) << restart.GetErrorMessage().str();
    ASSERT_EQ(restart.GetTotalTimeSteps(), static_cast<int>(ref["steps"].size()));
    for (int i = 0; i < restart.GetTotalTimeSteps(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        EXPECT_EQ(restart.GetTimeStep(i), ref["steps"][i]["seq"].get<int>());
        // The main grid's solution is not mixed with the local grid's.
        for (int j = 0; j < restart.GetPropertyCount(i); ++j) EXPECT_EQ(restart.GetProperty(i, j)->count, 75);
        ASSERT_EQ(restart.GetLocalGrids(i).size(), 1u);
        const EclLocalStep& step = restart.GetLocalGrids(i)[0];
        EXPECT_EQ(step.name.str(), "FINE");
        std::map<std::string, std::vector<float>> blocks = Blocks(step.properties);
        // SOIL is derived, as the main grid's: the run is oil-water.
        ASSERT_TRUE(blocks.count("SOIL"));
        for (size_t p = 0; p < 16; ++p) EXPECT_EQ(blocks["SOIL"][p], 1.0f - blocks["SWAT"][p]);
        blocks.erase("SOIL");
        EXPECT_EQ(blocks, PerCell(ref["steps"][i]["local"]["FINE"], 16));
        EXPECT_EQ(blocks.size(), 2u);
    }
    EXPECT_TRUE(restart.GetWarnings().empty());
}
