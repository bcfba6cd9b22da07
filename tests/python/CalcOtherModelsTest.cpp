// ktCommandPropertyEdit reading the arrays of other models of the store
// ("OtherModelID", kt_Models[ID]): values over two cases, the arrays shared
// with the store and read-only, the grids that must match, and the replay of
// the logged command.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>

#include "CalcFixture.h"

namespace {

// A second case on the calculator's grid whose pressures differ from the
// first's by a cell's own amount, so that a mix-up of cells or cases shows.
AUptr<ktModel> AddSecondCase(Calc& calc, const CString& id, const BoxModelOptions& options = {4, 3, 2, 3, {}}) {
    AUptr<ktModel> model = AddBoxModel(calc.store, id, options);
    AUptr<ktPropertyManager> manager = model->GetPropertyManager(0);
    for (int step = 1; step <= options.recurrentSteps; ++step) {
        AUptr<ktProperty> pressure = manager->FindProperty("PRESSURE", step);
        float* values = pressure->GetData().as<float>();
        for (int p = 0; p < pressure->GetDataCount(); ++p) values[p] = 50.0f * step + 0.25f * p * p;
    }
    return model;
}

std::vector<float> ValuesOf(const ktModel& model, const char* name, int timeStep) {
    AUptr<ktProperty> property = model.GetPropertyManager(0)->FindProperty(name, timeStep);
    const float* data = property->GetData().as<float>();
    return std::vector<float>(data, data + property->GetDataCount());
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One assignment per pair: an assignment's value runs to the end of its text.
const std::vector<std::pair<const char*, std::string>> kDifference = {
    {"OtherModelID", "CASE_B"},
    {"PythonExpression", "import numpy\nB = kt_Models['CASE_B']"},
    {"PythonExpression", "SWAT_R0 = PRESSURE_R[1] - B['PRESSURE_R'][1]"},
    {"PythonExpression", "SWAT_R1 = numpy.maximum(PRESSURE_R2, B['PRESSURE_R2'])"},
};

}  // namespace

TEST(CalcOtherModels, ArraysOfAnotherCaseEnterTheCalculationAsTheStoreHoldsThem) {
    Calc calc;
    AUptr<ktModel> other = AddSecondCase(calc, "CASE_B");
    const std::vector<float> a1 = calc.Values("PRESSURE", 2), a2 = calc.Values("PRESSURE", 3);
    const std::vector<float> b1 = ValuesOf(*other, "PRESSURE", 2), b2 = ValuesOf(*other, "PRESSURE", 3);
    ASSERT_TRUE(calc.Run(kDifference, 0)) << calc.Errors();
    const std::vector<float> difference = calc.Values("SWAT", 1), larger = calc.Values("SWAT", 2);
    ASSERT_EQ(difference.size(), a1.size());
    for (size_t p = 0; p < a1.size(); ++p) {
        EXPECT_FLOAT_EQ(difference[p], a1[p] - b1[p]) << "cell " << p;
        EXPECT_FLOAT_EQ(larger[p], std::max(a2[p], b2[p])) << "cell " << p;
    }
    // The other case is only read.
    EXPECT_EQ(ValuesOf(*other, "PRESSURE", 2), b1);

    // The arrays are the store's own storage (no copy) and cannot be
    // written; the case's grid sizes and step lists come with them.
    const auto address = [](const ktModel& m, const char* name, int step) {
        return std::to_string(reinterpret_cast<uintptr_t>(m.GetPropertyManager(0)->FindProperty(name, step)->GetData().get()));
    };
    std::ostringstream check;
    check << "B = kt_Models['CASE_B']\n"
          << "assert B['PORO_I'].ctypes.data == " << address(*other, "PORO", -1) << "\n"
          << "assert B['PRESSURE_R1'].ctypes.data == " << address(*other, "PRESSURE", 2) << "\n"
          << "assert B['PRESSURE_R'][1] is B['PRESSURE_R1'] and len(B['PRESSURE_R']) == 3\n"
          << "assert (B['kt_nCells'], B['kt_nNX'], B['kt_nTotalTimeSteps']) == (24, 4, 3)\n"
          << "assert B['SATNUM_I'].dtype.name == 'int32' and not B['SATNUM_I'].flags.writeable\n"
          << "try:\n    B['PORO_I'][0] = 9\nexcept ValueError:\n    pass\nelse:\n    raise AssertionError('written')\n"
          << "try:\n    putmask(B['PRESSURE_R0'], kt_bSCReslt_All, 0)\nexcept ValueError:\n    pass\n"
          << "else:\n    raise AssertionError('written')\n";
    const std::vector<float> poro = ValuesOf(*other, "PORO", -1);
    EXPECT_TRUE(calc.Run({{"OtherModelID", "CASE_B"}, {"PythonExpression", check.str()}})) << calc.Errors();
    EXPECT_EQ(ValuesOf(*other, "PORO", -1), poro);
    EXPECT_TRUE(calc.host.loger->Errors().empty()) << calc.Errors();
}

// What the command refuses, with its message, and what then stays as it was:
// nothing of a pair after the refused one runs.
TEST(CalcOtherModels, OtherGridsUnknownModelsAndTheNamespaceItselfAreRefused) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, std::string>> pairs;
        const char* error;
    } cases[] = {
        {"another grid",
         {{"OtherModelID", "WIDER"}, {"PythonExpression", "SWAT_R0 = 7"}},
         "模型 WIDER 的网格（5 x 3 x 2，30 个活动单元）与计算的模型 M1 的网格（4 x 3 x 2，24 个活动单元）不同，"
         "计算不能读取它的数组"},
        {"the same size, other active cells",
         {{"OtherModelID", "HOLED"}, {"PythonExpression", "SWAT_R0 = 7"}},
         "模型 HOLED 的网格（4 x 3 x 2，23 个活动单元）与计算的模型 M1 的网格（4 x 3 x 2，24 个活动单元）不同，"
         "计算不能读取它的数组"},
        {"no such model", {{"OtherModelID", "NONE"}, {"PythonExpression", "SWAT_R0 = 7"}}, "不能找到对象NONE"},
        {"the namespace replaced",
         {{"OtherModelID", "CASE_B"}, {"PythonExpression", "kt_Models = {}\nSWAT_R0 = 7"}},
         "预定义常量不允许修改"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Calc calc;
        AddSecondCase(calc, "CASE_B");
        AddBoxModel(calc.store, "WIDER", {5, 3, 2, 3, {}});
        AddBoxModel(calc.store, "HOLED", {4, 3, 2, 3, {5}});
        const std::vector<float> before = calc.Values("SWAT", 1);
        EXPECT_FALSE(calc.Run(c.pairs, 0));
        ASSERT_FALSE(calc.host.loger->Errors().empty());
        EXPECT_EQ(calc.host.loger->Errors()[0], c.error);
        EXPECT_EQ(calc.Values("SWAT", 1), before);
    }
}

// The logged command replayed on the same two cases gives the same values.
TEST(CalcOtherModels, TheLoggedCommandReplaysToTheSameValues) {
    std::string log;
    std::vector<float> expected;
    {
        Calc calc;
        AddSecondCase(calc, "CASE_B");
        ASSERT_TRUE(calc.Command(kDifference, 0)->Execute(true))
            << calc.Errors();
        expected = calc.Values("SWAT", 1);
        log = ReadText(calc.host.LogFile("View1"));
        ASSERT_NE(log.find("OtherModelID | CASE_B"), std::string::npos) << log;
    }
    Calc replay;
    AddSecondCase(replay, "CASE_B");
    ASSERT_NE(replay.Values("SWAT", 1), expected);
    const std::string file = replay.host.dir.File("replayed.xml");
    std::ofstream(file, std::ios::binary) << log;
    ASSERT_TRUE(AfxPlayCommandFile(CString(file))) << replay.Errors();
    EXPECT_EQ(replay.Values("SWAT", 1), expected);
}
