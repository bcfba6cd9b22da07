// The restart reader on small files made with the project's writer: SOIL
// from the phases of the run, arrays of the wrong length, files without
// SEQNUM and a series with a step missing.
#include <gtest/gtest.h>

#include <map>

#include "VoviTestFiles.h"
#include "vovi.h"

using namespace vovitest;

namespace {

const int kCells = 4;

std::vector<int> Intehead(int phases, int day) {
    std::vector<int> h(411, 0);
    h[2] = 1, h[8] = 2, h[9] = 2, h[10] = 1, h[11] = kCells, h[14] = phases;
    h[64] = day, h[65] = 1, h[66] = 2021;
    return h;
}

// One report step: SEQNUM (unless `seqnum` is negative), INTEHEAD and the
// solution arrays given.
void WriteStep(EclRecordWriter& w, int seqnum, int phases, const std::map<std::string, std::vector<float>>& arrays) {
    if (seqnum >= 0) w.WriteInts("SEQNUM", std::vector<int>{seqnum});
    w.WriteInts("INTEHEAD", Intehead(phases, seqnum > 0 ? seqnum : 1));
    w.WriteMessage("STARTSOL");
    for (const auto& a : arrays) w.WriteFloats(CString(a.first), a.second);
    w.WriteMessage("ENDSOL");
}

std::map<std::string, std::vector<float>> Properties(const ktEclRestartFile& file, int step) {
    std::map<std::string, std::vector<float>> out;
    for (int j = 0; j < file.GetPropertyCount(step); ++j) {
        AUptr<TORVPropBlock> b = file.GetProperty(step, j);
        out[b->name.str()] = std::vector<float>(b->data.as<float>(), b->data.as<float>() + b->count);
    }
    return out;
}

std::string Joined(const std::vector<CString>& texts) {
    std::string out;
    for (const CString& t : texts) out += t.str() + "\n";
    return out;
}

}  // namespace

// SOIL is 1 minus the saturations of the run's other phases, and only when
// the step has each of them; otherwise the warning says what is missing.
TEST(EclRestartFile, SoilComesFromThePhasesTheRunHas) {
    const std::vector<float> swat{0.1f, 0.2f, 0.3f, 0.4f}, sgas{0.05f, 0.0f, 0.1f, 0.2f};
    struct Case {
        const char* what;
        int phases;
        bool withWater, withGas;
        std::vector<float> soil;  // empty: none derived
        const char* warning;      // empty: none
    };
    const Case cases[] = {
        {"oil-water", 3, true, false, {0.9f, 0.8f, 0.7f, 0.6f}, ""},
        {"three phases", 7, true, true, {1 - 0.1f - 0.05f, 1 - 0.2f - 0.0f, 1 - 0.3f - 0.1f, 1 - 0.4f - 0.2f}, ""},
        {"oil-gas", 5, false, true, {0.95f, 1.0f, 0.9f, 0.8f}, ""},
        {"three phases without SWAT", 7, false, true, {}, "报告步 1, 2 缺少 SWAT，未由其他相的饱和度得出 SOIL"},
        {"oil-water without SWAT", 3, false, true, {}, "报告步 1, 2 缺少 SWAT，未由其他相的饱和度得出 SOIL"},
        {"three phases without SGAS", 7, true, false, {}, "报告步 1, 2 缺少 SGAS，未由其他相的饱和度得出 SOIL"},
        {"water-gas", 6, true, true, {}, ""},
        {"phases not given", 0, true, true, {}, "报告步 1, 2 的 INTEHEAD 没有给出模拟的相，未由其他相的饱和度得出 SOIL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = CurrentTestDir() + "/SOIL.UNRST";
        EclRecordWriter w;
        ASSERT_TRUE(w.Open(CString(path)));
        std::map<std::string, std::vector<float>> arrays{{"PRESSURE", std::vector<float>(kCells, 200.0f)}};
        if (c.withWater) arrays["SWAT"] = swat;
        if (c.withGas) arrays["SGAS"] = sgas;
        WriteStep(w, 1, c.phases, arrays);
        WriteStep(w, 2, c.phases, arrays);
        ASSERT_TRUE(w.Close());
        ktEclRestartFile file{CString(path)};
        ASSERT_TRUE(file.Read()) << file.GetErrorMessage().str();
        ASSERT_EQ(file.GetTotalTimeSteps(), 2);
        const auto props = Properties(file, 1);
        if (c.soil.empty())
            EXPECT_EQ(props.count("SOIL"), 0u);
        else
            EXPECT_EQ(props.at("SOIL"), c.soil);
        EXPECT_EQ(Joined(file.GetWarnings()), *c.warning ? std::string(c.warning) + "\n" : "");
    }
}

// A solution array of the wrong length is left out with a warning that
// names it, its length, the length expected and the steps; the rest of
// each step is read.
TEST(EclRestartFile, AnArrayOfTheWrongLengthIsNamedAndTheRestRead) {
    const std::string path = CurrentTestDir() + "/LENGTH.UNRST";
    EclRecordWriter w;
    ASSERT_TRUE(w.Open(CString(path)));
    for (int step = 1; step <= 3; ++step)
        WriteStep(w, step, 3,
                  {{"PRESSURE", std::vector<float>(step == 2 ? kCells : kCells - 1, 1.0f)},
                   {"SWAT", std::vector<float>(kCells, 0.5f)}});
    ASSERT_TRUE(w.Close());
    ktEclRestartFile file{CString(path)};
    ASSERT_TRUE(file.Read()) << file.GetErrorMessage().str();
    ASSERT_EQ(file.GetTotalTimeSteps(), 3);
    EXPECT_EQ(Properties(file, 0).count("PRESSURE"), 0u);
    EXPECT_EQ(Properties(file, 1).count("PRESSURE"), 1u);
    EXPECT_EQ(Properties(file, 2).at("SWAT"), std::vector<float>(kCells, 0.5f));
    EXPECT_EQ(Joined(file.GetWarnings()),
              "文件 " + path + " 报告步 1, 3 的数组 PRESSURE 有 3 个值，应有 4 个（活动单元），未输入\n");
}

// Without SEQNUM a file names no step of its own: a unified file is
// refused, a file of a series with more than one step too.
TEST(EclRestartFile, AFileWithoutSeqnumIsRefusedUnlessItIsOneStepOfASeries) {
    const std::string dir = CurrentTestDir();
    struct Case {
        const char* file;
        int steps;
        const char* reason;
    };
    const Case cases[] = {
        {"/NOSEQ.UNRST", 2, "重启动文件没有 SEQNUM，也不是按报告步编号的文件（.X0001 等），无法得知报告步"},
        {"/ONESEQ.UNRST", 1, "重启动文件没有 SEQNUM，也不是按报告步编号的文件（.X0001 等），无法得知报告步"},
        {"/TWO.X0004", 2, "重启动文件没有 SEQNUM，却有不止一个报告步的 INTEHEAD"},
    };
    for (const Case& c : cases) {
        EclRecordWriter w;
        ASSERT_TRUE(w.Open(CString(dir + c.file)));
        for (int s = 0; s < c.steps; ++s) WriteStep(w, -1, 3, {{"SWAT", std::vector<float>(kCells, 0.5f)}});
        ASSERT_TRUE(w.Close());
        ktEclRestartFile file{CString(dir + c.file)};
        EXPECT_FALSE(file.Read()) << c.file;
        EXPECT_NE(file.GetErrorMessage().str().find(c.reason), std::string::npos) << file.GetErrorMessage().str();
        EXPECT_EQ(file.GetTotalTimeSteps(), 0);
    }
}

// A series read from its first file: a number missing from its rhythm is
// named; a series written every other step has no gap.
TEST(EclRestartFile, AStepMissingFromASeriesIsNamed) {
    struct Case {
        std::vector<int> numbers;
        const char* missing;
    };
    const Case cases[] = {{{1, 2, 4, 5, 8}, "3, 6, 7"}, {{0, 2, 4, 6}, ""}, {{3}, ""}};
    int run = 0;
    for (const Case& c : cases) {
        const std::string dir = ScratchDir("series" + std::to_string(run++));
        for (int n : c.numbers) {
            EclRecordWriter w;
            ASSERT_TRUE(w.Open(CString(dir + "/RUN.X" + std::string(4 - std::to_string(n).size(), '0') + std::to_string(n))));
            WriteStep(w, -1, 3, {{"SWAT", std::vector<float>(kCells, 0.5f)}});
            ASSERT_TRUE(w.Close());
        }
        const std::string first = dir + "/RUN.X000" + std::to_string(c.numbers[0]);
        ktEclRestartFile file{CString(first)};
        ASSERT_TRUE(file.Read()) << file.GetErrorMessage().str();
        EXPECT_EQ(file.GetTotalTimeSteps(), static_cast<int>(c.numbers.size()));
        EXPECT_EQ(Joined(file.GetWarnings()),
                  *c.missing ? "重启动文件序列 " + first + " 中缺少报告步 " + c.missing + " 的文件，这些报告步未输入\n"
                             : std::string());
    }
}
