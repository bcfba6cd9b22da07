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

TEST(Rewrite, ANameThatBreaksThePatternIsReported) {
    Names names;
    names.lists[PythonRewrite::InitArray].Add("BAD(_I");
    std::string text = "PORO_I = 1", error;
    EXPECT_EQ(PythonRewrite::Rewrite(names.lists, text, error), PythonRewrite::BadPattern);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(text, "PORO_I = 1");
}

TEST(Rewrite, ANameThatMakesMatchingTooComplexIsReported) {
    // The library gives up on such a match (its complexity or stack bound)
    // with an error of its own, which must come back as a refusal rather
    // than leave Rewrite.
    for (int category : {PythonRewrite::Constant, PythonRewrite::InitArray}) {
        Names names;
        names.lists[category].Add("(.*.*.*.*.*)*Z");
        const std::string source(300, 'a');
        std::string text = source, error;
        EXPECT_EQ(PythonRewrite::Rewrite(names.lists, text, error), PythonRewrite::BadPattern) << category;
        EXPECT_FALSE(error.empty());  // "complexity ... exceeded" or "out of stack space"
        EXPECT_EQ(text, source);
    }
}
