// Faults of the calculator found from outside, each through the command:
// special files as "PythonFile", and the other regressions below.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>

#include "CalcFixture.h"
#include "DataFile.h"

namespace {

void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

}  // namespace

// A FIFO used to block the command forever, /dev/zero to fill the memory
// and /dev/urandom to run while the temporary copy grew.
TEST(CalcFaults, APythonFileThatIsNotRegularIsRefusedWithItsName) {
    Calc calc;
    const std::string fifo = calc.host.dir.File("calc.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<float> poro = calc.Values("PORO");
    for (const std::string& path : {fifo, std::string("/dev/zero"), std::string("/dev/urandom"), calc.host.dir.path.string()}) {
        calc.host.loger->messages.clear();
        std::future<bool> done = std::async(std::launch::async, [&] { return calc.Run({{"PythonFile", path}}); });
        bool hung = false;
        while (done.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            hung = true;  // let a reader blocked on the FIFO see its end
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        }
        EXPECT_FALSE(done.get()) << path;
        EXPECT_FALSE(hung) << path;
        EXPECT_EQ(calc.host.loger->Errors(),
                  (std::vector<std::string>{"打开文件" + path + "失败", "文件 " + path + " 不是普通文件"}));
    }
    EXPECT_EQ(calc.Values("PORO"), poro);
}

TEST(CalcFaults, APythonFileLineOverTheBoundRunsNothing) {
    Calc calc;
    const std::string file = calc.host.dir.File("long.py");
    WriteFile(file, "PORO_I = 0\n# " + std::string(kMaxDataLineBytes, 'x') + "\n");
    const std::vector<float> poro = calc.Values("PORO");
    EXPECT_FALSE(calc.Run({{"PythonFile", file}}));
    EXPECT_EQ(calc.host.loger->Errors(),
              (std::vector<std::string>{"文件 " + file + " 第 2 行超过 " + std::to_string(kMaxDataLineBytes) + " 字节",
                                        "执行文件" + file + "失败"}));
    EXPECT_EQ(calc.Values("PORO"), poro);
}

namespace {

// A command file of calculator records over "Group1" of "View1", one
// record per list of property pair texts.
std::string CalcFile(const Calc& calc, const std::vector<std::vector<std::string>>& records) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<CommandLogFile>\n";
    for (const auto& pairs : records) {
        xml += "<Command>\n<commandname>ktCommandPropertyEdit</commandname>\n"
               "<id_pair>ViewerID | View1</id_pair>\n<id_pair>ModelGroupObjID | Group1</id_pair>\n"
               "<id_pair>SCResultType | 0</id_pair>\n";
        for (const std::string& pair : pairs) xml += "<prop_pair>" + pair + "</prop_pair>\n";
        xml += "</Command>\n";
    }
    const std::string file = calc.host.dir.File("calc.xml");
    WriteFile(file, xml + "</CommandLogFile>\n");
    return file;
}

}  // namespace

// "PythonExpression | SATNUM_I = SATNUM_I | 4" is cut at its last "|": the
// pair used to be ignored as an unknown name and the command reported
// success without running anything.
TEST(CalcFaults, CodeCutAtABarFailsTheCommandAndNamesThePair) {
    Calc calc;
    const std::vector<float> satnum = calc.Values("SATNUM");
    EXPECT_FALSE(AfxPlayCommandFile(CString(CalcFile(
        calc, {{"PythonExpression | SATNUM_I = 0"}, {"PythonExpression | SATNUM_I = SATNUM_I | 4"}}))));
    const std::string name = "PythonExpression | SATNUM_I = SATNUM_I";
    ASSERT_FALSE(calc.host.loger->Errors().empty());
    EXPECT_EQ(calc.host.loger->Errors()[0], "命令ktCommandPropertyEdit的属性参数 \"" + name +
                                                "\" 不是 PythonExpression 或 PythonFile: 值中的 \"|\" "
                                                "被当作名称与值的分隔符, 按位或请写 numpy.bitwise_or(a, b)");
    EXPECT_EQ(calc.Values("SATNUM"), std::vector<float>(24, 0.0f));  // the first record ran

    // The documented way, and a file path cut the same way.
    calc.host.loger->messages.clear();
    ASSERT_TRUE(AfxPlayCommandFile(CString(CalcFile(
        calc, {{"PythonExpression | import numpy\nSATNUM_I = numpy.bitwise_or(SATNUM_I + 1, 4)"},
               {"Unknown | ignored"}}))))
        << calc.Errors();
    EXPECT_EQ(calc.Values("SATNUM"), std::vector<float>(24, 5.0f));
    EXPECT_FALSE(AfxPlayCommandFile(CString(CalcFile(calc, {{"PythonFile | /tmp/a|b.py"}}))));
    ASSERT_FALSE(calc.host.loger->Errors().empty());
    EXPECT_EQ(calc.host.loger->Errors()[0].find("命令ktCommandPropertyEdit的属性参数 \"PythonFile | /tmp/a\""), 0u);
    EXPECT_NE(calc.Values("SATNUM"), satnum);
}

namespace {

bool RunOn(const char* group, const std::string& text, int scType = 0) {
    ktProp id = Pairs({{"ViewerID", "View1"}, {"ModelGroupObjID", group}});
    id.AddPair("SCResultType", CString(std::to_string(scType)));
    return MakeCommand("ktCommandPropertyEdit", id, Calc::Props({{"PythonExpression", text}}))->Execute(false);
}

}  // namespace

// Arrays kept across runs (in builtins, in a module) used to point into the
// storage of a removed model: garbage on reading, heap corruption on
// writing. They now hold that storage; the store's new model is untouched.
TEST(CalcFaults, ArraysKeptAcrossRunsOutliveTheirModel) {
    const BoxModelOptions big{40, 30, 10, 2, {}};
    Calc calc(big);
    ASSERT_TRUE(calc.Expr("import builtins, sys, types\n"
                          "builtins.kept = PORO_I\n"
                          "cache = sys.modules.setdefault('kt_cache', types.ModuleType('kt_cache'))\n"
                          "cache.steps = SWAT_R\n"
                          "cache.mask = kt_bSCResult[0]\n"
                          "builtins.kept_sum = float(PORO_I.sum()) + float(SWAT_R[1].sum())",
                          0))
        << calc.Errors();
    ASSERT_TRUE(MakeCommand("ktCommandDeleteVisObject", Pairs({{"ViewerID", "View1"}, {"VisObjID", "Group1"}}))
                    ->Execute(false));
    ASSERT_TRUE(MakeCommand("ktCommandRemoveModel", Pairs({{"ModelID", "M1"}}))->Execute(false));
    calc.model.Release();
    calc.group = nullptr;

    // A model of the same size reuses the memory the old arrays pointed to.
    AUptr<ktModel> next = AddBoxModel(calc.store, "M2", big);
    AVS3D::CreateModelGroupObj(next.get(), "Group2")->GetVisObject()->AddToViewer(calc.host.Viewer());
    ASSERT_TRUE(RunOn("Group2", "PORO_I = -7.0")) << calc.Errors();
    ASSERT_TRUE(RunOn("Group2", "SWAT_R[1] = -8.0")) << calc.Errors();
    ASSERT_TRUE(RunOn("Group2",
                      "import builtins, sys\n"
                      "cache = sys.modules['kt_cache']\n"
                      "total = float(builtins.kept.sum()) + float(cache.steps[1].sum())\n"
                      "assert total == builtins.kept_sum, (total, builtins.kept_sum)\n"
                      "assert cache.mask.all() and len(cache.mask) == kt_nCells\n"
                      "builtins.kept[:] = 1.0\n"
                      "cache.steps[1][:] = 2.0\n"
                      "del builtins.kept, cache.steps, cache.mask"))
        << calc.Errors();
    AUptr<ktPropertyManager> manager = next->GetPropertyManager(0);
    const int cells = next->GetGrid()->GetCells();
    const float* poro = manager->FindProperty("PORO", -1)->GetData().as<float>();
    EXPECT_EQ(std::vector<float>(poro, poro + cells), std::vector<float>(cells, -7.0f));
}

// "m = kt_bSCResult[kt_nSCType]; m &= PORO_I > 0.55" used to narrow the
// viewer's selection for the rest of the session.
TEST(CalcFaults, SelectionResultsAreReadOnly) {
    Calc calc;
    calc.SelectSpecial({0, 1, 2, 3});
    for (const char* text : {"m = kt_bSCResult[kt_nSCType]\nm &= PORO_I > 0.115",
                             "kt_bSCResult_UserSpecialRegion.fill(False)", "m = kt_bSCReslt_All\nm[:] = False"}) {
        calc.host.loger->messages.clear();
        EXPECT_FALSE(calc.Expr(text)) << text;
        ASSERT_EQ(calc.host.loger->Errors().size(), 1u) << text;
        const std::string error = calc.host.loger->Errors()[0];
        EXPECT_TRUE(error.find("ValueError: output array is read-only") != std::string::npos ||
                    error.find("ValueError: assignment destination is read-only") != std::string::npos)
            << text << ": " << error;
        EXPECT_EQ(calc.group->GetSCResult(3)->CountSelected(), 4) << text;
        EXPECT_EQ(calc.group->GetSCResult(0)->CountSelected(), calc.Cells()) << text;
    }
}

// Values of another numeric type used to be refused by putmask (float64
// into a float32 property, int64 into an int32 one); they are converted to
// the property's type, and values the type cannot hold are refused.
TEST(CalcFaults, ValuesAreConvertedToThePropertysType) {
    const std::vector<int> selected = {0, 2, 5, 23};
    auto isSelected = [&](int p) { return std::find(selected.begin(), selected.end(), p) != selected.end(); };
    struct Case {
        const char* text;
        const char* property;
        std::function<float(int, float)> expected;  // position, old value -> new value
    } converted[] = {
        {"PORO_I = numpy.where(kt_bSCResult[kt_nSCType], 0.5, 0.0)", "PORO", [](int, float) { return 0.5f; }},
        {"PORO_I = numpy.float64(0.1) * numpy.ones(kt_nCells)", "PORO", [](int, float) { return 0.1f; }},
        {"SATNUM_I = numpy.arange(kt_nCells)", "SATNUM", [](int p, float) { return float(p); }},
        {"SATNUM_I = PORO_I * -100 - 0.5", "SATNUM", [](int, float v) { return std::trunc(v * -100 - 0.5f); }},
        // Only the selected cells must fit.
        {"SATNUM_I = numpy.where(kt_bSCResult[kt_nSCType], 7.9, numpy.nan)", "SATNUM", [](int, float) { return 7.0f; }},
        {"SATNUM_I = True", "SATNUM", [](int, float) { return 1.0f; }},
    };
    for (const Case& c : converted) {
        Calc calc;
        calc.SelectSpecial(selected);
        const std::vector<float> before = calc.Values(c.property), poro = calc.Values("PORO");
        ASSERT_TRUE(calc.Expr(std::string("import numpy\n") + c.text)) << c.text << "\n" << calc.Errors();
        const std::vector<float> after = calc.Values(c.property);
        for (int p = 0; p < calc.Cells(); ++p)
            EXPECT_FLOAT_EQ(after[p], isSelected(p) ? c.expected(p, c.property == std::string("SATNUM") ? poro[p] : before[p])
                                                    : before[p])
                << c.text << " cell " << p;
    }

    struct Refusal {
        const char* text;
        const char* error;
    } refused[] = {
        {"SATNUM_I = float('nan')", "ValueError: NaN or an infinite value cannot be stored in an integer property"},
        {"SATNUM_I = numpy.full(kt_nCells, numpy.inf)",
         "ValueError: NaN or an infinite value cannot be stored in an integer property"},
        {"SATNUM_I = 3e9", "OverflowError: value 3000000000.0 is outside the range of a int32 property"},
        {"SATNUM_I = numpy.arange(kt_nCells) - 2**40", "OverflowError: value -1099511627776 is outside the range"},
        {"PORO_I = 1e39", "OverflowError: value 1e+39 is outside the range of a float32 property"},
    };
    for (const Refusal& r : refused) {
        Calc calc;
        calc.SelectSpecial(selected);
        const std::vector<float> satnum = calc.Values("SATNUM"), poro = calc.Values("PORO");
        EXPECT_FALSE(calc.Expr(std::string("import numpy\n") + r.text)) << r.text;
        ASSERT_EQ(calc.host.loger->Errors().size(), 1u) << r.text;
        EXPECT_EQ(calc.host.loger->Errors()[0].find(std::string("执行Python代码失败, 出错信息：") + r.error), 0u)
            << r.text << ": " << calc.Errors();
        EXPECT_EQ(calc.Values("SATNUM"), satnum) << r.text;
        EXPECT_EQ(calc.Values("PORO"), poro) << r.text;
    }
}

// Python and NumPy start with the first calculator command, not with the
// playback of a command file without one (a fresh process is needed).
TEST(CalcFaultsDeathTest, PythonStartsWithTheFirstCalculatorCommand) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Calc calc;
            const std::string file = calc.host.dir.File("viewer.xml");
            WriteFile(file,
                      "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<CommandLogFile>\n<Command>\n"
                      "<commandname>ktCommandViewerSet</commandname>\n<id_pair>ViewerID | View1</id_pair>\n"
                      "<prop_pair>Perspective | true</prop_pair>\n</Command>\n</CommandLogFile>\n");
            const bool played = AfxPlayCommandFile(CString(file));
            const bool before = EmbedPython::IsStarted();
            const bool calculated = calc.Expr("PORO_I = 1");
            std::fprintf(stderr, "played %d before %d calculated %d after %d", played, before, calculated,
                         EmbedPython::IsStarted());
            std::exit(0);
        },
        testing::ExitedWithCode(0), "played 1 before 0 calculated 1 after 1");
}

// "PORO_I *= 10" used to change every cell, not only the selected ones.
TEST(CalcFaults, AugmentedAssignmentsChangeOnlyTheSelectedCells) {
    const std::vector<int> selected = {1, 4, 9};
    auto isSelected = [&](int p) { return std::find(selected.begin(), selected.end(), p) != selected.end(); };
    struct Case {
        const char* text;
        const char* property;
        int timeStep;
        std::function<float(float)> changed;
    } cases[] = {
        {"PORO_I *= 10", "PORO", -1, [](float v) { return v * 10; }},
        {"PORO_I += 1 + 1", "PORO", -1, [](float v) { return v + 2; }},
        {"PORO_I **= 2", "PORO", -1, [](float v) { return v * v; }},
        {"SATNUM_I //= 2", "SATNUM", -1, [](float v) { return std::floor(v / 2); }},
        {"SATNUM_I /= 2", "SATNUM", -1, [](float v) { return std::trunc(v / 2); }},
        {"SWAT_R1 -= 0.5", "SWAT", 2, [](float v) { return v - 0.5f; }},
        {"SWAT_R[2] *= 3", "SWAT", 3, [](float v) { return v * 3; }},
        {"SWAT_R[0][:] += 1", "SWAT", 1, [](float v) { return v + 1; }},
    };
    for (const Case& c : cases) {
        Calc calc;
        calc.SelectSpecial(selected);
        const std::vector<float> before = calc.Values(c.property, c.timeStep);
        ASSERT_TRUE(calc.Expr(c.text)) << c.text << "\n" << calc.Errors();
        const std::vector<float> after = calc.Values(c.property, c.timeStep);
        for (int p = 0; p < calc.Cells(); ++p)
            EXPECT_FLOAT_EQ(after[p], isSelected(p) ? c.changed(before[p]) : before[p]) << c.text << " cell " << p;
    }
}

// A property named "PERM(X)" shifted the rewriting's groups, so that every
// masked assignment of the model failed; "X[" broke the pattern.
TEST(CalcFaults, PropertyNamesWithPatternCharactersBreakNothing) {
    Calc calc;
    calc.SelectSpecial({0, 1});
    AUptr<ktPropertyCollection> init = calc.Manager()->GetInitPropertyCollection();
    for (const char* name : {"PERM(X)", "P(1)", "X["})
        init->AddProperty(MakeFloatProperty(name, std::vector<float>(24, 3.0f), ktProperty::nNullTimeStep));
    const std::vector<float> poro = calc.Values("PORO");
    ASSERT_TRUE(calc.Expr("PORO_I = 0.5")) << calc.Errors();
    EXPECT_EQ(calc.Values("PORO")[0], 0.5f);
    EXPECT_EQ(calc.Values("PORO")[2], poro[2]);
    // Python cannot spell these names; each run says how to reach them.
    std::vector<std::string> warnings;
    for (const char* name : {"PERM(X)_I", "P(1)_I", "X[_I"})
        warnings.push_back(std::string("预定义数组 ") + name + " 不是合法的 Python 名称, 请写作 globals()['" + name +
                           "']");
    EXPECT_EQ(calc.host.loger->OfType(CLoger::Warning), warnings);
    ASSERT_TRUE(calc.Expr("a = globals()['PERM(X)_I']\nputmask(a, kt_bSCResult[kt_nSCType], 7.0)")) << calc.Errors();
    EXPECT_EQ(calc.Values("PERM(X)"), (std::vector<float>{7, 7, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
                                                          3, 3, 3, 3}));
    EXPECT_TRUE(calc.host.loger->Errors().empty()) << calc.Errors();
}
