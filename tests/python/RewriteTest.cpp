// The calculator's check and rewriting of Python text, on the name lists of
// a model with the static property PORO and the recurrent SWAT at three time
// steps.
#include <gtest/gtest.h>

#include "PythonRewrite.h"

namespace {

struct Names {
    CStringArray lists[PythonRewrite::Categories];
    Names() {
        for (const char* n : {"kt_nTotalTimeSteps", "kt_nNX", "kt_nNY", "kt_nNZ", "kt_nDIMS", "kt_nCells",
                              "kt_nNatural2GBDESCIndex", "kt_bSCReslt_All", "kt_bSCResult_ModelROI",
                              "kt_bSCResult_IJKSC", "kt_bSCResult_UserSpecialRegion", "kt_bSCResult",
                              "kt_bIsRecurPropAllTimeAvail"})
            lists[PythonRewrite::Constant].Add(n);
        lists[PythonRewrite::InitArray].Add("PORO_I");
        for (const char* n : {"SWAT_R0", "SWAT_R1", "SWAT_R2"}) lists[PythonRewrite::RecurStepArray].Add(n);
        lists[PythonRewrite::RecurList].Add("SWAT_R");
    }
};

struct Case {
    const char* text;
    PythonRewrite::Result result;
    const char* rewritten;  // expected text afterwards
};

void Check(const Names& names, const Case& c) {
    std::string text = c.text, error;
    EXPECT_EQ(PythonRewrite::Rewrite(names.lists, text, error), c.result) << c.text;
    EXPECT_EQ(text, c.rewritten) << c.text;
    EXPECT_TRUE(error.empty()) << error;
}

}  // namespace

TEST(Rewrite, WorkedExamples) {
    const Names names;
    const Case cases[] = {
        {"PORO_I = PORO_I * 2", PythonRewrite::Rewritten, "putmask(PORO_I, kt_bSCResult[kt_nSCType],  PORO_I * 2)"},
        {"SWAT_R1=0.3", PythonRewrite::Rewritten, "putmask(SWAT_R1, kt_bSCResult[kt_nSCType], 0.3)"},
        {"SWAT_R[2] = SWAT_R[0]", PythonRewrite::Rewritten, "putmask(SWAT_R[2], kt_bSCResult[kt_nSCType],  SWAT_R[0])"},
        {"SWAT_R[2][5] = 1", PythonRewrite::Rewritten, "putmask(SWAT_R[2][5], kt_bSCResult[kt_nSCType],  1)"},
        {"kt_nNX = 3", PythonRewrite::ConstantAssigned, "kt_nNX = 3"},
        {"x = kt_nNX * 2", PythonRewrite::Rewritten, "x = kt_nNX * 2"},
    };
    for (const Case& c : cases) Check(names, c);
}

TEST(Rewrite, EdgeCasesOfThePatterns) {
    const Names names;
    const Case cases[] = {
        // A subscripted constant and a comparison are refused like assignments.
        {"kt_nDIMS[0] = 1", PythonRewrite::ConstantAssigned, "kt_nDIMS[0] = 1"},
        {"if kt_nNX == 3: pass", PythonRewrite::ConstantAssigned, "if kt_nNX == 3: pass"},
        // Augmented assignments rebind a constant too; comparisons with an
        // operator character before "=" are no assignment.
        {"kt_nNX += 1", PythonRewrite::ConstantAssigned, "kt_nNX += 1"},
        {"kt_nDIMS[0] //= 2", PythonRewrite::ConstantAssigned, "kt_nDIMS[0] //= 2"},
        {"b = kt_nNX <= 3 or kt_nNX >= 1 or kt_nNX != 2", PythonRewrite::Rewritten,
         "b = kt_nNX <= 3 or kt_nNX >= 1 or kt_nNX != 2"},
        // The mask selector is no constant.
        {"kt_nSCType = 3", PythonRewrite::Rewritten, "kt_nSCType = 3"},
        // A comparison on an array becomes a broken assignment.
        {"PORO_I == 1", PythonRewrite::Rewritten, "putmask(PORO_I, kt_bSCResult[kt_nSCType], = 1)"},
        // No word boundaries: the name is found inside a longer one.
        {"MYPORO_I = 1", PythonRewrite::Rewritten, "MYputmask(PORO_I, kt_bSCResult[kt_nSCType],  1)"},
        // "." matches line breaks: the first value runs to the end of the text.
        {"PORO_I = 1\nPORO_I = 2", PythonRewrite::Rewritten,
         "putmask(PORO_I, kt_bSCResult[kt_nSCType],  1\nPORO_I = 2)"},
        // Each category is a pass of its own, so a later one rewrites inside.
        {"PORO_I = 1\nSWAT_R0 = 2", PythonRewrite::Rewritten,
         "putmask(PORO_I, kt_bSCResult[kt_nSCType],  1\nputmask(SWAT_R0, kt_bSCResult[kt_nSCType],  2))"},
        // Reading a listed name, or an element assignment, is left alone.
        {"y = PORO_I.sum()", PythonRewrite::Rewritten, "y = PORO_I.sum()"},
        {"PORO_I[3] = 0.5", PythonRewrite::Rewritten, "PORO_I[3] = 0.5"},
        {"SWAT_R10 = 1", PythonRewrite::Rewritten, "SWAT_R10 = 1"},
        // The ways around a refused or broken comparison.
        {"if 3 == kt_nNX: pass", PythonRewrite::Rewritten, "if 3 == kt_nNX: pass"},
        {"if (kt_nNX) == 3: pass", PythonRewrite::Rewritten, "if (kt_nNX) == 3: pass"},
        {"m = 1 == PORO_I", PythonRewrite::Rewritten, "m = 1 == PORO_I"},
        {"m = (PORO_I) == 1", PythonRewrite::Rewritten, "m = (PORO_I) == 1"},
    };
    for (const Case& c : cases) Check(names, c);
}

TEST(Rewrite, EmptyCategoriesChangeNothing) {
    Names names;
    names.lists[PythonRewrite::RecurStepArray].RemoveAll();
    names.lists[PythonRewrite::RecurList].RemoveAll();
    Check(names, {"SWAT_R[2] = 1", PythonRewrite::Rewritten, "SWAT_R[2] = 1"});
    Check(names, {"PORO_I = 2", PythonRewrite::Rewritten, "putmask(PORO_I, kt_bSCResult[kt_nSCType],  2)"});
    CStringArray none[PythonRewrite::Categories];
    std::string text = "kt_nNX = 3", error;
    EXPECT_EQ(PythonRewrite::Rewrite(none, text, error), PythonRewrite::Rewritten);
}

// Names with characters that mean something in a pattern used to break the
// pattern ("BAD(_I", "X[_I"), to shift its groups ("PERM(X)_I": every masked
// assignment of the model failed) or to make matching too complex; they are
// matched literally now.
TEST(Rewrite, NamesWithPatternCharactersMatchThemselvesOnly) {
    Names names;
    for (const char* n : {"BAD(_I", "PERM(X)_I", "X[_I", "(.*.*.*.*.*)*Z", "A|B_I", "P.1_I", "Q+_I", "\\d_I"})
        names.lists[PythonRewrite::InitArray].Add(n);
    names.lists[PythonRewrite::Constant].Add("(.*.*.*.*.*)*Z");
    const std::string longText(300, 'a');
    const Case cases[] = {
        {"PORO_I = 1", PythonRewrite::Rewritten, "putmask(PORO_I, kt_bSCResult[kt_nSCType],  1)"},
        {"PERM(X)_I = 2", PythonRewrite::Rewritten, "putmask(PERM(X)_I, kt_bSCResult[kt_nSCType],  2)"},
        {"X[_I = 3", PythonRewrite::Rewritten, "putmask(X[_I, kt_bSCResult[kt_nSCType],  3)"},
        {"A_I = 4", PythonRewrite::Rewritten, "A_I = 4"},
        {"P11_I = 5", PythonRewrite::Rewritten, "P11_I = 5"},
        {"\\d_I = 6", PythonRewrite::Rewritten, "putmask(\\d_I, kt_bSCResult[kt_nSCType],  6)"},
        {"7_I = 7", PythonRewrite::Rewritten, "7_I = 7"},
        {longText.c_str(), PythonRewrite::Rewritten, longText.c_str()},
    };
    for (const Case& c : cases) Check(names, c);
}

// "NAME op= value" used to change every cell: it runs as
// "NAME = NAME op (value)", masked like a plain assignment.
TEST(Rewrite, AugmentedAssignmentsAreMasked) {
    const Names names;
    const Case cases[] = {
        {"PORO_I *= 10", PythonRewrite::Rewritten, "putmask(PORO_I, kt_bSCResult[kt_nSCType], PORO_I * ( 10))"},
        {"PORO_I+=1 + 1", PythonRewrite::Rewritten, "putmask(PORO_I, kt_bSCResult[kt_nSCType], PORO_I + (1 + 1))"},
        {"PORO_I **= 2", PythonRewrite::Rewritten, "putmask(PORO_I, kt_bSCResult[kt_nSCType], PORO_I ** ( 2))"},
        {"PORO_I //= 2", PythonRewrite::Rewritten, "putmask(PORO_I, kt_bSCResult[kt_nSCType], PORO_I // ( 2))"},
        {"SWAT_R1 -= SWAT_R0", PythonRewrite::Rewritten,
         "putmask(SWAT_R1, kt_bSCResult[kt_nSCType], SWAT_R1 - ( SWAT_R0))"},
        {"SWAT_R[2] /= 2", PythonRewrite::Rewritten,
         "putmask(SWAT_R[2], kt_bSCResult[kt_nSCType], SWAT_R[2] / ( 2))"},
        {"SWAT_R[2][:] %= 3", PythonRewrite::Rewritten,
         "putmask(SWAT_R[2][:], kt_bSCResult[kt_nSCType], SWAT_R[2][:] % ( 3))"},
        {"PORO_I |= 1", PythonRewrite::Rewritten, "putmask(PORO_I, kt_bSCResult[kt_nSCType], PORO_I | ( 1))"},
        // Comparisons are no augmented assignments.
        {"m = PORO_I <= 1", PythonRewrite::Rewritten, "m = PORO_I <= 1"},
        {"m = PORO_I >= 1", PythonRewrite::Rewritten, "m = PORO_I >= 1"},
        {"m = PORO_I != 1", PythonRewrite::Rewritten, "m = PORO_I != 1"},
    };
    for (const Case& c : cases) Check(names, c);
}
