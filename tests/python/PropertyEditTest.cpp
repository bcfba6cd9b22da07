// ktCommandPropertyEdit through the command: masked rewriting over the
// model store's arrays, the predefined names, files, and the failures with
// their messages.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "CalcFixture.h"

namespace {

// Cells of the user's special region in the tests below.
const std::vector<int> kSelected = {0, 2, 3, 7, 11, 20};

// Here p is a position in the store's arrays, which hold active cells only. It equals the natural
// index only while no cell is inactive.
bool IsSelected(int p) { return std::find(kSelected.begin(), kSelected.end(), p) != kSelected.end(); }

// Binary mode keeps the line ends exactly as the test wrote them, so "\r\n" and "\n" can be mixed.
// The temporary stream is closed at the end of the statement, so the file is complete before a
// command opens it.
void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Holds an environment variable at a value for one scope, then puts back the earlier value, or
// removes the variable if there was none.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        // The old text is copied before setenv runs, because setenv may invalidate the pointer
        // that getenv returned.
        if (const char* old = std::getenv(name)) m_old = old, m_had = true;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (m_had) setenv(m_name, m_old.c_str(), 1);
        else unsetenv(m_name);
    }

private:
    // The pointer is kept, not the text, and the destructor uses it again, so the name must
    // outlive the object. A string literal does.
    const char* m_name;
    std::string m_old;
    // Tells a variable that was set to an empty text from one that was not set; both leave m_old
    // empty.
    bool m_had = false;
};

// The group must really be a CModelGroupObj: the cast result is used without a check.
int UpdateCount(IModelGroupObj* group) { return dynamic_cast<CModelGroupObj*>(group)->GetUpdateCount(); }

}  // namespace

// The worked examples, run on the user's special region: selected cells
// change, the others keep their values.
TEST(PropertyEdit, WorkedExamplesChangeOnlyTheSelectedCells) {
    // The names in a text count steps from 0, while timeStep is the step's own number, so SWAT_R1
    // is checked at step 2 and SWAT_R[2] at step 3. Static properties use -1.
    struct Case {
        const char* text;
        const char* property;
        int timeStep;
        // Literal results follow from the fixture's values: SWAT is 0.1 times the step, so
        // SWAT_R[0] gives 0.1, and PRESSURE at step 2 is 200 + p. SATNUM is an int array, so 9.7
        // is stored as 9.
        std::function<float(int, float)> expected;  // position, old value -> new value
    } cases[] = {
        {"PORO_I = PORO_I * 2", "PORO", -1, [](int p, float v) { return IsSelected(p) ? v * 2 : v; }},
        {"SWAT_R1=0.3", "SWAT", 2, [](int p, float v) { return IsSelected(p) ? 0.3f : v; }},
        {"SWAT_R[2] = SWAT_R[0]", "SWAT", 3, [](int p, float v) { return IsSelected(p) ? 0.1f : v; }},
        // The second subscript must keep every cell: the mask has one flag per cell.
        {"SWAT_R[2][:] = 1", "SWAT", 3, [](int p, float v) { return IsSelected(p) ? 1.0f : v; }},
        {"PRESSURE_R[0][...] = PRESSURE_R[1] - 1", "PRESSURE", 1,
         [](int p, float v) { return IsSelected(p) ? 200.0f + p - 1 : v; }},
        {"SATNUM_I = 9.7", "SATNUM", -1, [](int p, float v) { return IsSelected(p) ? 9.0f : v; }},
    };
    // Each text gets a model of its own, since several of them write to SWAT at step 3 and would
    // otherwise see each other's results.
    for (const Case& c : cases) {
        Calc calc;
        calc.SelectSpecial(kSelected);
        // A snapshot in a separate vector; the command then writes into the store's own arrays.
        const std::vector<float> before = calc.Values(c.property, c.timeStep);
        ASSERT_TRUE(calc.Expr(c.text)) << c.text << "\n" << calc.Errors();
        const std::vector<float> after = calc.Values(c.property, c.timeStep);
        ASSERT_EQ(after.size(), before.size());
        for (size_t p = 0; p < after.size(); ++p)
            EXPECT_FLOAT_EQ(after[p], c.expected(static_cast<int>(p), before[p])) << c.text << " cell " << p;
        EXPECT_TRUE(calc.host.loger->Errors().empty()) << calc.Errors();
    }
}

// Covers texts refused before Python sees them and texts that fail inside Python. Both must return
// false, log the cause first and leave values, update count and grid as they were.
TEST(PropertyEdit, RefusedAndBrokenTextsChangeNothing) {
    struct Case {
        const char* text;
        // Index into kt_bSCResult, which has four entries, so 3 is the user's special region and 4
        // is already out of range.
        int scType;
        // Only the start is compared, so a case can stop after "SyntaxError: " or "TypeError: "
        // and leave the rest of Python's wording open.
        const char* error;  // the first error message (prefix)
    } cases[] = {
        {"kt_nNX = 3", 3, "预定义常量不允许修改"},
        {"x = 1 if kt_nNX == 3 else 2", 3, "预定义常量不允许修改"},
        {"kt_bSCResult[0] = kt_bSCResult[3]", 3, "预定义常量不允许修改"},
        {"PORO_I == 1", 3, "执行Python代码失败, 出错信息：SyntaxError: "},
        {"MYPORO_I = 1", 3, "执行Python代码失败, 出错信息：NameError: name 'MYputmask' is not defined (line 1)"},
        // A value runs to the end of the text, over the line break.
        {"PORO_I = 1\nSATNUM_I = 2", 3, "执行Python代码失败, 出错信息：SyntaxError: "},
        // No fifth selection result.
        {"PORO_I = 1", 4, "执行Python代码失败, 出错信息：IndexError: list index out of range (line 1)"},
        // The element of a list item is no array.
        {"SWAT_R[2][5] = 1", 3, "执行Python代码失败, 出错信息：TypeError: "},
        {"SWAT_R[2][0:5] = 1", 3,
         "执行Python代码失败, 出错信息：ValueError: putmask: mask and data must be the same size (line 1)"},
        // The grid's arrays are read-only.
        {"kt_nNX += 1", 3, "预定义常量不允许修改"},
        {"kt_nDIMS.__iadd__(1)", 3, "执行Python代码失败, 出错信息：ValueError: output array is read-only (line 1)"},
        {"kt_nNatural2GBDESCIndex.fill(0)", 3,
         "执行Python代码失败, 出错信息：ValueError: assignment destination is read-only (line 1)"},
    };
    for (const Case& c : cases) {
        Calc calc;
        calc.SelectSpecial(kSelected);
        const std::vector<float> poro = calc.Values("PORO"), satnum = calc.Values("SATNUM"),
                                 swat = calc.Values("SWAT", 3);
        // The count goes up for each expression that runs, even one that only reads, so an equal
        // count afterwards shows that the failed text was not reported as a change.
        const int updates = UpdateCount(calc.group);
        EXPECT_FALSE(calc.Expr(c.text, c.scType)) << c.text;
        ASSERT_FALSE(calc.host.loger->Errors().empty()) << c.text;
        // rfind with start position 0 can match only at the beginning, which makes this a prefix
        // test.
        EXPECT_EQ(calc.host.loger->Errors()[0].rfind(c.error, 0), 0u) << c.text << ": " << calc.Errors();
        EXPECT_EQ(calc.Values("PORO"), poro) << c.text;
        EXPECT_EQ(calc.Values("SATNUM"), satnum) << c.text;
        EXPECT_EQ(calc.Values("SWAT", 3), swat) << c.text;
        EXPECT_EQ(UpdateCount(calc.group), updates) << c.text;
        // These two values would show a write through the grid's arrays: kt_nDIMS.__iadd__(1)
        // would turn the 4 into 5, and fill(0) would turn the last table entry from 23 into 0.
        EXPECT_EQ(calc.model->GetGrid()->GetDims()[0], 4);
        EXPECT_EQ(calc.model->GetGrid()->CellNaturalIndex2GBDESCIndex(23), 23);
    }
}

TEST(PropertyEdit, PredefinedNamesOfAModelWithRecurrentSteps) {
    // Time steps 5, 10 and 20; SOIL is missing at step 10; static PERM is float
    // with DataType 1, SATNUM is int.
    Calc calc({4, 3, 2, 0, {6}});
    AUptr<ktPropertyManager> manager = calc.Manager();
    // The grid has 4 * 3 * 2 = 24 cells and natural index 6 is inactive, which leaves 23. Property
    // arrays and masks have this length, while the natural index table keeps 24 entries.
    const int cells = calc.Cells();
    // The suffix of a name is the position of the step in the list, not its number: steps 5, 10
    // and 20 become _R0, _R1 and _R2, with SWAT at 0.05, 0.1 and 0.2.
    for (int step : {5, 10, 20}) {
        AUptr<ktPropertyCollection> c(new ktPropertyCollection(step, ktTime(2021, 1, step)));
        c->AddProperty(MakeFloatProperty("SWAT", std::vector<float>(cells, step / 100.0f), step));
        if (step != 10) c->AddProperty(MakeFloatProperty("SOIL", std::vector<float>(cells, 0.5f), step));
        c->AddProperty(MakeIntProperty("REGION", std::vector<int>(cells, step), step));
        manager->AddPropertyCollection(c);
    }
    calc.SelectSpecial(kSelected);
    // Selection 2 must arrive in Python as kt_nSCType == 2. The script's only write sets a single
    // element, which is not masked, so the selection does not affect it.
    ktProp id = Pairs({{"ViewerID", "View1"}, {"ModelGroupObjID", "Group1"}, {"SCResultType", "2"}});
    ktProp props;
    props.AddPair("PythonExpression", CString(
        "import numpy\n"
        // A constant right before "==" would be refused: compare in brackets.
        "assert (kt_nTotalTimeSteps, kt_nNX, kt_nNY, kt_nNZ) == (3, 4, 3, 2)\n"
        "assert list(kt_nDIMS) == [4, 3, 2] and [kt_nCells] == [23] and kt_nSCType == 2\n"
        "assert len(kt_nNatural2GBDESCIndex) == 24 and list(kt_nNatural2GBDESCIndex[6:8]) == [-1, 6]\n"
        "assert [len(a) for a in kt_bSCResult] == [23] * 4 and kt_bSCResult[0] is kt_bSCReslt_All\n"
        "assert kt_bSCResult[1] is kt_bSCResult_ModelROI and kt_bSCResult[2] is kt_bSCResult_IJKSC\n"
        "assert kt_bSCResult[3] is kt_bSCResult_UserSpecialRegion\n"
        "assert list(numpy.flatnonzero(kt_bSCResult_UserSpecialRegion)) == [0, 2, 3, 7, 11, 20]\n"
        "assert kt_bSCReslt_All.all() and kt_bSCReslt_All.dtype == numpy.bool_\n"
        "assert PORO_I.dtype == numpy.float32 and SATNUM_I.dtype == numpy.int32 and len(PORO_I) == 23\n"
        "assert REGION_R0.dtype == numpy.int32 and REGION_R2[0] == 20 and abs(SWAT_R1[0] - 0.1) < 1e-6\n"
        "assert 'SOIL_R0' in globals() and 'SOIL_R1' not in globals() and 'SOIL_R2' in globals()\n"
        "assert 'SOIL_R' not in globals() and 'SWAT_R3' not in globals()\n"
        "assert [a is b for a, b in zip(SWAT_R, [SWAT_R0, SWAT_R1, SWAT_R2])] == [True] * 3\n"
        "assert len(REGION_R) == 3 and REGION_R[1] is REGION_R1\n"
        "assert list(kt_bIsRecurPropAllTimeAvail) == [True, False, True]\n"
        "PORO_I[3] = 0.5\n"));
    // The command is built directly and kept, because GetNames reports the names recorded by its
    // latest execution.
    ktCommandPropertyEdit command(ktCommandPropertyEdit::ktParam(id, props));
    ASSERT_TRUE(command.Execute(false)) << calc.Errors();
    // An element written in Python is the store's value.
    EXPECT_FLOAT_EQ(calc.Values("PORO")[3], 0.5f);

    auto names = [&](ktCommandPropertyEdit::VarType type) {
        std::vector<std::string> out;
        for (const CString& n : command.GetNames(type)) out.push_back(n.str());
        return out;
    };
    // kt_nSCType is defined in Python but is not in this list, and that is why a text may assign
    // to it while the names listed here are refused.
    EXPECT_EQ(names(ktCommandPropertyEdit::VarConstant),
              (std::vector<std::string>{"kt_nTotalTimeSteps", "kt_nNX", "kt_nNY", "kt_nNZ", "kt_nDIMS", "kt_nCells",
                                        "kt_nNatural2GBDESCIndex", "kt_bSCReslt_All", "kt_bSCResult_ModelROI",
                                        "kt_bSCResult_IJKSC", "kt_bSCResult_UserSpecialRegion", "kt_bSCResult",
                                        "kt_bIsRecurPropAllTimeAvail"}));
    EXPECT_EQ(names(ktCommandPropertyEdit::VarInitArray), (std::vector<std::string>{"PORO_I", "SATNUM_I"}));
    // The order is step by step, and within a step as the properties were added. SOIL has no entry
    // for _R1 because step 10 lacks it.
    EXPECT_EQ(names(ktCommandPropertyEdit::VarRecurStepArray),
              (std::vector<std::string>{"SWAT_R0", "SOIL_R0", "REGION_R0", "SWAT_R1", "REGION_R1", "SWAT_R2",
                                        "SOIL_R2", "REGION_R2"}));
    // A list needs its property at each step. SOIL misses one, so SOIL_R does not exist; otherwise
    // SOIL_R[1] could mean the wrong step.
    EXPECT_EQ(names(ktCommandPropertyEdit::VarRecurList), (std::vector<std::string>{"SWAT_R", "REGION_R"}));

    // The per-step arrays are masked like the static ones.
    ktProp write;
    // Unlike the element write above, this assigns a whole array and so goes through the mask,
    // here with selection 3. Index 1 is the step numbered 10.
    write.AddPair("PythonExpression", CString("SWAT_R[1] = 0.9"));
    ASSERT_TRUE(ktCommandPropertyEdit(ktCommandPropertyEdit::ktParam(
                    Pairs({{"ViewerID", "View1"}, {"ModelGroupObjID", "Group1"}, {"SCResultType", "3"}}), write))
                    .Execute(false))
        << calc.Errors();
    const std::vector<float> swat = calc.Values("SWAT", 10);
    for (int p = 0; p < cells; ++p) EXPECT_FLOAT_EQ(swat[p], IsSelected(p) ? 0.9f : 0.1f) << p;
}

TEST(PropertyEdit, StaticOnlyManager) {
    // With no recurrent steps the step count is 0 and the availability array is not defined at
    // all, so a script must not rely on that name.
    Calc staticOnly({4, 3, 2, 0, {}});
    staticOnly.SelectSpecial(kSelected);
    ASSERT_TRUE(staticOnly.Expr("assert [kt_nTotalTimeSteps] == [0] and 'kt_bIsRecurPropAllTimeAvail' not in globals()"))
        << staticOnly.Errors();
    ASSERT_TRUE(staticOnly.Expr("PORO_I = 0")) << staticOnly.Errors();
    const std::vector<float> poro = staticOnly.Values("PORO");
    // Checks both directions at once: selected cells became 0 and the others did not. This works
    // because no cell starts with porosity 0.
    for (int p = 0; p < 24; ++p) EXPECT_EQ(poro[p] == 0.0f, IsSelected(p)) << p;
}

// Time steps whose collections hold no property.
TEST(PropertyEdit, RecurrentStepsWithoutRecurrentNames) {
    // The collections exist but are empty: the steps count, so the total is 2, and the
    // availability array is defined with length 0, one entry per recurrent property. A model
    // without steps lacks the array altogether.
    Calc nameless({4, 3, 2, 0, {}});
    for (int step : {1, 2})
        nameless.Manager()->AddPropertyCollection(
            AUptr<ktPropertyCollection>(new ktPropertyCollection(step, ktTime(2021, step, 1))));
    ASSERT_TRUE(nameless.Expr("assert [kt_nTotalTimeSteps] == [2] and len(kt_bIsRecurPropAllTimeAvail) == 0", 0))
        << nameless.Errors();
}

TEST(PropertyEdit, PairsRunInOrderInOneInterpreter) {
    Calc calc;
    calc.SelectSpecial(kSelected);
    const int updates = UpdateCount(calc.group);
    // A read-only expression still counts as a change of the values; a
    // variable set by one pair is seen by the next; kt_nSCType may be changed
    // and then masks with another selection.
    ASSERT_TRUE(calc.Run({{"PythonExpression", "y = PORO_I.sum()"},
                          {"SomethingElse", "ignored"},
                          {"PythonExpression", "x = kt_nNX * 2"},
                          {"PythonExpression", "SATNUM_I = x"},
                          {"PythonExpression", "kt_nSCType = 0"},
                          {"PythonExpression", "SWAT_R0 = y"}}))
        << calc.Errors();
    // Five of the six pairs are expressions and each counts once; the pair with the unknown key is
    // skipped without an error and without a count.
    EXPECT_EQ(UpdateCount(calc.group), updates + 5);
    const std::vector<float> satnum = calc.Values("SATNUM"), swat = calc.Values("SWAT", 1);
    // The sum is formed here in another way than NumPy does it, so rounding may differ and the
    // comparison below allows 1e-3.
    float sum = 0;
    for (float v : calc.Values("PORO")) sum += v;
    for (int p = 0; p < 24; ++p) {
        // Selected cells get x = 4 * 2 = 8, since the mask was still selection 3 at that point.
        // The others keep their layer number: p / 12 + 1 gives 1 for cells 0 to 11 and 2 for 12 to
        // 23.
        if (IsSelected(p)) EXPECT_EQ(satnum[p], 8.0f) << p;
        else EXPECT_EQ(satnum[p], p / 12 + 1.0f) << p;
        // Holds for all cells, because kt_nSCType = 0 came first and switched the mask to the
        // selection of the whole model.
        EXPECT_NEAR(swat[p], sum, 1e-3) << p;
    }

    // A failing pair stops the list; what ran before stays done.
    EXPECT_FALSE(calc.Run({{"PythonExpression", "PORO_I = 0"},
                           {"PythonExpression", "kt_nNZ = 1"},
                           {"PythonExpression", "SATNUM_I = 0"}}));
    // Cell 0 shows both halves: the first pair set its porosity to 0, and the third never ran, so
    // its SATNUM is still the 8 from the run before.
    EXPECT_EQ(calc.Values("PORO")[0], 0.0f);
    EXPECT_EQ(calc.Values("SATNUM")[0], 8.0f);
}

TEST(PropertyEdit, FilesAreRewrittenLineByLine) {
    Calc calc;
    calc.SelectSpecial(kSelected);
    const std::string file = calc.host.dir.File("calc.py");
    // Mixes both kinds of line end, indented assignments, a __main__ block and a last line without
    // a line end. Masked assignments follow each other directly, which fails in an expression,
    // where the first value would run on to the end of the text.
    WriteFile(file,
              "# doubles the porosity of the selected cells\r\n"
              "factor = 2\r\n"
              "PORO_I = PORO_I * factor\r\n"
              "SATNUM_I = 5\n"
              "for step in range(kt_nTotalTimeSteps):\n"
              "    SWAT_R[step] = 0.5 + step\n"
              "if __name__ == '__main__':\n"
              "    PRESSURE_R2 = 1.0");
    const std::vector<float> poro = calc.Values("PORO");
    // The expression reads the factor set by the file, so both share one interpreter session. It
    // also overwrites the file's SATNUM of 5 with 2 + 1 = 3.
    ASSERT_TRUE(calc.Run({{"PythonFile", file}, {"PythonExpression", "SATNUM_I = factor + 1"}})) << calc.Errors();
    const std::vector<float> after = calc.Values("PORO"), satnum = calc.Values("SATNUM");
    for (int p = 0; p < 24; ++p) {
        EXPECT_FLOAT_EQ(after[p], IsSelected(p) ? poro[p] * 2 : poro[p]) << p;
        EXPECT_EQ(satnum[p], IsSelected(p) ? 3.0f : p / 12 + 1.0f) << p;
        // The loop in the script counts from 0, so step 3 here is index 2 there and gets 0.5 + 2 =
        // 2.5; cells outside the selection keep 0.1 * 3.
        for (int step = 1; step <= 3; ++step)
            EXPECT_FLOAT_EQ(calc.Values("SWAT", step)[p], IsSelected(p) ? 0.5f + step - 1 : 0.1f * step) << p;
        EXPECT_FLOAT_EQ(calc.Values("PRESSURE", 3)[p], IsSelected(p) ? 1.0f : 300.0f + p) << p;
    }
}

TEST(PropertyEdit, FileFailuresAndTheirMessages) {
    Calc calc;
    calc.SelectSpecial(kSelected);
    const std::vector<float> poro = calc.Values("PORO");

    // A constant assigned on line 10 stops the file before any line runs.
    const std::string constant = calc.host.dir.File("constant.py");
    std::string text = "PORO_I = 0\n";
    for (int i = 2; i < 10; ++i) text += "a" + std::to_string(i) + " = 1\n";
    text += "kt_nCells = 1\n";
    WriteFile(constant, text);
    EXPECT_FALSE(calc.Run({{"PythonFile", constant}}));
    // A refused constant gives two messages, the reason and then the file. The failures below log
    // one message each.
    EXPECT_EQ(calc.host.loger->Errors(),
              (std::vector<std::string>{"预定义常量不允许修改", "执行文件" + constant + "失败"}));
    EXPECT_EQ(calc.Values("PORO"), poro);

    // The log collects messages over all runs, so it is emptied before each part to let the whole
    // list be compared.
    calc.host.loger->messages.clear();
    const std::string missing = calc.host.dir.File("missing.py");
    EXPECT_FALSE(calc.Run({{"PythonFile", missing}}));
    EXPECT_EQ(calc.host.loger->Errors(), std::vector<std::string>{"打开文件" + missing + "失败"});

    // Python's own errors name the line of the source file.
    calc.host.loger->messages.clear();
    const std::string broken = calc.host.dir.File("broken.py");
    WriteFile(broken, "PORO_I = 0\nx = 1\ny = undefined_name + x\n");
    EXPECT_FALSE(calc.Run({{"PythonFile", broken}}));
    // The line number is that of the user's file, although what Python runs is a rewritten copy.
    EXPECT_EQ(calc.host.loger->Errors(),
              std::vector<std::string>{
                  "执行Python代码失败, 出错信息：NameError: name 'undefined_name' is not defined (line 3)"});
    // The first line ran before the error.
    EXPECT_EQ(calc.Values("PORO")[0], 0.0f);

    calc.host.loger->messages.clear();
    WriteFile(broken, "x = 1\nPORO_I == 2\n");
    EXPECT_FALSE(calc.Run({{"PythonFile", broken}}));
    // Must stop the test on failure, because the next checks read element 0.
    ASSERT_EQ(calc.host.loger->Errors().size(), 1u);
    EXPECT_NE(calc.host.loger->Errors()[0].find("SyntaxError"), std::string::npos);
    // The message quotes the rewritten line: in "PORO_I == 2" the first "=" is taken as the
    // assignment, which leaves "= 2" as the value. The wording between "SyntaxError" and the line
    // is left open.
    EXPECT_NE(calc.host.loger->Errors()[0].find("(line 2: putmask(PORO_I, kt_bSCResult[kt_nSCType], = 2))"),
              std::string::npos)
        << calc.Errors();
}

TEST(PropertyEdit, TemporaryFilesArePrivateAndRemoved) {
    Calc calc;
    // A temporary folder whose name holds quotes, a backslash and a line break.
    const std::filesystem::path folder = calc.host.dir.path / "tmp \"q' \\ \n end";
    std::filesystem::create_directories(folder);
    // Set after Calc has made its own folder, so only the command's temporary file goes to the
    // oddly named one. The earlier TMPDIR returns when the test ends.
    ScopedEnv tmpdir("TMPDIR", folder.string());
    const std::string file = calc.host.dir.File("check.py");
    // The script does the checking itself, since the temporary file exists only while it runs. The
    // folder is written as a bytes literal so that its quotes, backslash and line break survive on
    // one source line; listdir then returns bytes too, hence b'PYT'. Mode 0o600 means access for
    // the owner only.
    WriteFile(file,
              "import os, stat\n"
              "folder = " + EmbedPython::BytesLiteral(CString(folder.string())).str() + "\n"
              "names = [n for n in os.listdir(folder) if n.startswith(b'PYT')]\n"
              "assert len(names) == 1, names\n"
              "mode = stat.S_IMODE(os.stat(os.path.join(folder, names[0])).st_mode)\n"
              "assert mode == 0o600, oct(mode)\n"
              "PORO_I = -1\n");
    ASSERT_TRUE(calc.Run({{"PythonFile", file}}, 0)) << calc.Errors();
    // Selection 0 covers all 24 cells, and the assignment is the script's last line, so this also
    // proves that none of its assertions stopped it.
    EXPECT_EQ(calc.Values("PORO"), std::vector<float>(24, -1.0f));
    EXPECT_TRUE(std::filesystem::is_empty(folder));

    // Also after a failed run.
    WriteFile(file, "raise RuntimeError('stop')\n");
    EXPECT_FALSE(calc.Run({{"PythonFile", file}}, 0));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

// Leaves out the group, then the selection, then names an unknown group. Each must fail before any
// Python runs, with a message that says which value is the problem.
TEST(PropertyEdit, MissingIdentificationAndUnknownObjects) {
    Calc calc;
    EXPECT_FALSE(MakeCommand("ktCommandPropertyEdit", Pairs({{"ViewerID", "View1"}, {"SCResultType", "0"}}),
                             Calc::Props({{"PythonExpression", "PORO_I = 0"}}))
                     ->Execute(false));
    EXPECT_FALSE(MakeCommand("ktCommandPropertyEdit", Pairs({{"ViewerID", "View1"}, {"ModelGroupObjID", "Group1"}}),
                             Calc::Props({{"PythonExpression", "PORO_I = 0"}}))
                     ->Execute(false));
    EXPECT_FALSE(MakeCommand("ktCommandPropertyEdit",
                             Pairs({{"ViewerID", "View1"}, {"ModelGroupObjID", "Nope"}, {"SCResultType", "0"}}),
                             Calc::Props({{"PythonExpression", "PORO_I = 0"}}))
                     ->Execute(false));
    // One message per command, in the order they were executed; a failed identification logs
    // nothing further.
    EXPECT_EQ(calc.host.loger->Errors(),
              (std::vector<std::string>{"获取命令ktCommandPropertyEdit的ID参数 ModelGroupObjID 失败",
                                        "获取命令ktCommandPropertyEdit的ID参数 SCResultType 失败",
                                        "不能找到对象 Nope"}));
    // All three commands carry PORO_I = 0, so a zero here would mean that one of them ran after
    // all.
    EXPECT_NE(calc.Values("PORO")[0], 0.0f);
}

TEST(PropertyEdit, RepeatedExecutionsKeepStoreArraysAndLeakNothing) {
    Calc calc;
    calc.SelectSpecial(kSelected);
    AUptr<ktProperty> poro = calc.Manager()->FindProperty("PORO", -1);
    AUptr<ktCommand> command = calc.Command({{"PythonExpression", "PORO_I = PORO_I + 1"}});
    // Twenty runs first, so that one-time allocations and the handles held by a session are in
    // place before anything is counted.
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(command->Execute(false));
    // The session of the latest execution holds the storage of its arrays.
    const long handles = poro->GetData().use_count();
    // Each execution records the names of its own session only.
    const auto* edit = dynamic_cast<const ktCommandPropertyEdit*>(command.get());
    ASSERT_NE(edit, nullptr);
    // Thirteen is the count of a single session; names piling up would give 260 after twenty runs.
    // The 6 arrays are SWAT and PRESSURE at three steps each.
    EXPECT_EQ(edit->GetNames(ktCommandPropertyEdit::VarConstant).GetSize(), 13);
    EXPECT_EQ(edit->GetNames(ktCommandPropertyEdit::VarRecurStepArray).GetSize(), 6);
    // The count is stored on the sys module because that outlives a session, while an ordinary
    // variable would be gone in the next execution. Collecting first keeps garbage waiting in
    // reference cycles out of the count.
    ASSERT_TRUE(calc.Expr("import sys, gc\ngc.collect()\nsys.kt_calc_blocks = sys.getallocatedblocks()"));
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(command->Execute(false)) << calc.Errors();
    // A leak of one block in every five runs would already reach 200 after the 1000 runs, so the
    // limit leaves room only for small one-time growth.
    ASSERT_TRUE(calc.Expr("import sys, gc\ngc.collect()\ngrowth = sys.getallocatedblocks() - sys.kt_calc_blocks\n"
                          "assert growth < 200, growth"))
        << calc.Errors();
    // A thousand more sessions came and went, so an equal count shows that each one gave back its
    // hold on the array.
    EXPECT_EQ(poro->GetData().use_count(), handles);
    EXPECT_EQ(edit->GetNames(ktCommandPropertyEdit::VarInitArray).GetSize(), 2);
    EXPECT_EQ(edit->GetNames(ktCommandPropertyEdit::VarRecurList).GetSize(), 2);
    // Cell 2 is selected and starts at 0.12; 20 + 1000 runs added 1 each. Every addition rounds to
    // a float, hence the wide tolerance. Cell 1 is not selected and must keep its exact value.
    EXPECT_NEAR(calc.Values("PORO")[2], 0.12f + 1020, 1e-2);
    EXPECT_FLOAT_EQ(calc.Values("PORO")[1], 0.11f);
}

// With NumPy unavailable the command fails with the cause; this needs a
// process whose interpreter has not started yet.
TEST(PropertyEditDeathTest, NumpyThatCannotLoadIsReported) {
    // This style starts the test program anew for the death test, which gives the child process an
    // interpreter that has not been started by earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // PYTHONPATH is read when the interpreter starts and is searched before the installed
    // packages, so it has to be set before Calc is used, and the fake numpy is then found first.
    // Exit code 3 stands for the expected failure and 0 for an unexpected success; the printed
    // line carries the logged cause out of the child process for the match.
    EXPECT_EXIT(
        {
            TempDir fake;
            std::filesystem::create_directories(fake.path / "numpy");
            WriteFile(fake.File("numpy/__init__.py"), "raise ImportError('numpy is blocked here')\n");
            setenv("PYTHONPATH", fake.path.string().c_str(), 1);
            Calc calc;
            const bool ok = calc.Expr("PORO_I = 0");
            std::fprintf(stderr, "result %d: %s", ok ? 1 : 0, calc.Errors().c_str());
            std::exit(ok ? 0 : 3);
        },
        testing::ExitedWithCode(3),
        "result 0: 初始化Python引擎失败, 出错信息：cannot load NumPy: ImportError: numpy is blocked here");
}
