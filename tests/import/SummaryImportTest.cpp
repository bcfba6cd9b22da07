// The grid import of a case beside its summary files: the model gets the
// summary (the state lists it, values come on request), a damaged summary
// is reported and leaves the grid, and a case without one has none.
#include <filesystem>

#include <nlohmann/json.hpp>

#include "EclReference.h"
#include "ImportTestSupport.h"
#include "StoreState.h"

using namespace importtest;

namespace {

std::string Source(const std::string& file) { return std::string(DOVAZODO_SOURCE_DIR) + "/tests/data/" + file; }

class SummaryImport : public ImportTest {
protected:
    // The tiny grid with the summary of a run of the same deck.
    void CopyCase() {
        // The import command is given only the path of CASE.EGRID, so the shared name CASE is what
        // ties the summary files to the grid. The sources have two different names, TINY553 and
        // TINYSUM, and would not match without the renaming.
        for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
                 {"ecl/tiny/TINY553.EGRID", "CASE.EGRID"},
                 {"ecl/tiny/TINY553.INIT", "CASE.INIT"},
                 {"summary/tiny/TINYSUM.SMSPEC", "CASE.SMSPEC"},
                 {"summary/tiny/TINYSUM.UNSMRY", "CASE.UNSMRY"}})
            std::filesystem::copy_file(Source(from), File(to), std::filesystem::copy_options::overwrite_existing);
    }
};

}  // namespace

TEST_F(SummaryImport, TheCaseSummaryComesWithItsGridAndIsInTheState) {
    CopyCase();
    ASSERT_TRUE(Run("ktCommandImportGridInit", GridInitIDs(File("CASE.EGRID")))) << Errors().front();
    AUptr<ktSummary> summary = store.Find("M")->GetSummary();
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->GetCaseName().str(), "CASE");
    EXPECT_EQ(summary->GetStartDate(), ktTime(2020, 1, 1));
    EXPECT_TRUE(host.loger->Has(CLoger::Infomation, "从 " + File("CASE.SMSPEC") + " 读取了 25 个汇总向量，10 个时间步"));

    nlohmann::json state;
    WriteStoreState(store, state);
    const nlohmann::json& s = state["models"][0]["summary"];
    EXPECT_EQ(s["vectorCount"], 25);
    EXPECT_EQ(s["steps"], 10);
    EXPECT_EQ(s["lastDay"], 210.0);
    // Must be checked before GetValues below: the import by itself loads no values, and the first
    // request raises the count to 1.
    EXPECT_EQ(s["loadedVectors"], 0);
    EXPECT_FALSE(s.contains("vectors"));

    CString error;
    auto wopr = summary->GetValues(summary->FindVector("WOPR:PROD"), error);
    ASSERT_TRUE(wopr) << error.str();
    EXPECT_EQ(wopr->size(), 10u);
    StoreStateOptions options;
    options.summaryVectors = true;
    WriteStoreState(store, state, options);
    // Fetched again rather than reusing s, because the second WriteStoreState fills the same json
    // and s may refer to an element that is gone.
    const nlohmann::json& listed = state["models"][0]["summary"];
    // Only WOPR:PROD was asked for; listing all 25 vectors in the state loads none of them.
    EXPECT_EQ(listed["loadedVectors"], 1);
    ASSERT_EQ(listed["vectors"].size(), 25u);
    EXPECT_EQ(listed["vectors"][0], nlohmann::json({{"key", "TIME"}, {"unit", "DAYS"}}));
}

TEST_F(SummaryImport, ASummaryThatCannotBeReadIsReportedAndTheGridStays) {
    CopyCase();
    // CASE.SMSPEC stays, so a summary is still found and the failure comes from reading it.
    std::filesystem::remove(File("CASE.UNSMRY"));
    ASSERT_TRUE(Run("ktCommandImportGridInit", GridInitIDs(File("CASE.EGRID"))));
    EXPECT_TRUE(store.Find("M")->GetGrid());
    EXPECT_FALSE(store.Find("M")->GetSummary());
    const std::vector<std::string> warnings = host.loger->OfType(CLoger::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    // rfind with position 0 tests for a prefix; the reason after it must name the file that is
    // gone.
    EXPECT_EQ(warnings[0].rfind("读取汇总数据 " + File("CASE.SMSPEC") + " 失败：", 0), 0u) << warnings[0];
    EXPECT_NE(warnings[0].find("CASE.UNSMRY"), std::string::npos) << warnings[0];
}

TEST_F(SummaryImport, ACaseWithoutSummaryHasNone) {
    // Imported straight from the data folder, where no summary of the same name is picked up.
    ASSERT_TRUE(Run("ktCommandImportGridInit", GridInitIDs(Source("ecl/tiny/TINY553.EGRID"))));
    EXPECT_FALSE(store.Find("M")->GetSummary());
    EXPECT_TRUE(host.loger->OfType(CLoger::Warning).empty());
    nlohmann::json state;
    WriteStoreState(store, state);
    // On a json that is not const, [] gives null for an absent key too, so this holds whether the
    // key is written as null or left out.
    EXPECT_TRUE(state["models"][0]["summary"].is_null());
}
