// The ensemble import on the five realisations flow ran of the tiny deck
// (their permeability scaled, scripts/make-summary-fixtures.sh): a folder or
// a pattern gives the same realisations in natural order, parameters come
// from the table, the statistics match numpy over opm.io.ecl's values, and
// what cannot be read is named.
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "EclReference.h"
#include "ImportTestSupport.h"
#include "StoreState.h"

using namespace importtest;

namespace {

// The data stay in the source tree, located through a directory compiled in as a macro. A test
// that needs a damaged ensemble copies files from here into its own folder, so this one stays
// unchanged.
const std::string kEnsemble = std::string(DOVAZODO_SOURCE_DIR) + "/tests/data/summary/ensemble";

// `path` may be a folder, a wildcard pattern or a single summary file; the tests below pass one of
// each kind.
ktProp EnsembleIDs(const std::string& path, const char* id = "E") {
    ktProp ids;
    ids.AddPair("EnsembleID", id);
    ids.AddPair("PathName", CString(path));
    return ids;
}

// These pairs travel as the command's second property set, apart from the IDs. The set is
// optional: the statistics test leaves it out and still expects the import to succeed.
ktProp ParameterProps(const std::string& path) {
    ktProp props;
    props.AddPair("ParameterFile", CString(path));
    return props;
}

// The script receives one argument string, the vector key first and then the summary files,
// separated by single spaces. Callers check the result for null before indexing it.
nlohmann::json EnsembleReference(const std::string& key, const std::vector<std::string>& specs) {
    std::string arguments = key;
    for (const std::string& s : specs) arguments += " " + s;
    return ecltest::RunReferenceScript("ensemble_reference.py", arguments);
}

class EnsembleImport : public ImportTest {};

}  // namespace

TEST_F(EnsembleImport, AFolderOrAPatternGivesTheRealisationsWithTheirParameters) {
    // Both passes import under the ID E into the same store, so the second also exercises
    // importing over an ensemble that is already there.
    for (const std::string& path : {kEnsemble, kEnsemble + "/real-*/CASE.SMSPEC"}) {
        SCOPED_TRACE(path);
        ClearMessages();
        ASSERT_TRUE(Run("ktCommandImportEnsemble", EnsembleIDs(path), ParameterProps(kEnsemble + "/parameters.txt")))
            << Errors().front();
        AUptr<ktEnsemble> ensemble = store.FindEnsemble("E");
        ASSERT_TRUE(ensemble);
        ASSERT_EQ(ensemble->GetRealisationCount(), 5);
        const double factors[] = {0.5, 0.8, 1.0, 1.5, 2.5};
        for (int r = 0; r < 5; ++r) {
            EXPECT_EQ(ensemble->GetRealisation(r).name.str(), "real-" + std::to_string(r));
            // Exact comparison holds even for 0.8, which has no exact binary form, as long as the
            // table text is converted to the nearest double just as the literal is.
            EXPECT_EQ(ensemble->GetRealisation(r).parameters.at("PERMFACTOR"), factors[r]);
        }
        EXPECT_TRUE(Warnings().empty()) << Warnings().front();
        EXPECT_EQ(Infos().back(), "从 " + path + " 输入算例集合 E 成功：5 个实现，1 个参数");
        // Only the headers are read.
        EXPECT_EQ(ensemble->GetLoadedBytes(), 0u);
    }
    // Two imports under one ID must leave a single entry. The nine vectors are counted although no
    // values have been loaded.
    nlohmann::json state;
    WriteStoreState(store, state);
    ASSERT_EQ(state["ensembles"].size(), 1u);
    EXPECT_EQ(state["ensembles"][0]["parameters"], nlohmann::json({"PERMFACTOR"}));
    EXPECT_EQ(state["ensembles"][0]["realisations"][4]["parameters"]["PERMFACTOR"], 2.5);
    EXPECT_EQ(state["ensembles"][0]["realisations"][4]["vectorCount"], 9);
}

TEST_F(EnsembleImport, StatisticsMatchNumpyOverTheReferenceValues) {
    REQUIRE_REFERENCE_READER();
    ASSERT_TRUE(Run("ktCommandImportEnsemble", EnsembleIDs(kEnsemble)));
    AUptr<ktEnsemble> ensemble = store.FindEnsemble("E");
    std::vector<std::string> specs;
    // The files are listed from real-0 to real-4 by hand, so the reference does not depend on the
    // folder search under test.
    for (int r = 0; r < 5; ++r) specs.push_back(kEnsemble + "/real-" + std::to_string(r) + "/CASE.SMSPEC");
    for (const char* key : {"FOPR", "WBHP:PROD", "FPR"}) {
        SCOPED_TRACE(key);
        const nlohmann::json ref = EnsembleReference(key, specs);
        ASSERT_FALSE(ref.is_null());
        ktSummaryStatistics stats;
        CString error;
        ASSERT_TRUE(ensemble->ComputeStatistics(key, stats, error)) << error.str();
        ASSERT_EQ(stats.times.size(), ref["days"].size());
        // The two time axes may have different origins, so the first entries are aligned and the
        // rest compared relative to them. If times[0] is 1001 and days[0] is 1, start is 1000 and
        // a later 1011 must match day 11. A constant shift of the whole axis therefore goes
        // unnoticed.
        const double start = stats.times[0] - ref["days"][0].get<double>();
        for (size_t t = 0; t < stats.times.size(); ++t) {
            EXPECT_NEAR(stats.times[t] - start, ref["days"][t].get<double>(), 1e-9);
            EXPECT_EQ(stats.count[t], ref["count"][t].get<int>());
            // The tolerance is absolute near zero and relative for large values: 1e-9 at 0, about
            // 1e-6 at 1000.
            for (const auto& [name, values] : {std::pair{"mean", &stats.mean}, std::pair{"p10", &stats.p10},
                                               std::pair{"p50", &stats.p50}, std::pair{"p90", &stats.p90}})
                EXPECT_NEAR((*values)[t], ref[name][t].get<double>(), 1e-9 * (1 + std::abs((*values)[t])))
                    << name << " at " << t;
        }
    }
    // Memory grows with the vectors asked for: three of nine per realisation.
    EXPECT_EQ(ensemble->GetLoadedBytes(), 5u * 3 * 11 * sizeof(float));
}

TEST_F(EnsembleImport, WhatCannotBeReadIsNamed) {
    // A realisation without its values, a table row of no realisation, a
    // realisation without a row.
    const std::string dir = File("study");
    for (int r = 0; r < 3; ++r) {
        const std::string real = dir + "/real-" + std::to_string(r);
        std::filesystem::create_directories(real);
        std::filesystem::copy_file(kEnsemble + "/real-" + std::to_string(r) + "/CASE.SMSPEC", real + "/CASE.SMSPEC");
        // real-1 gets its header but no values, which makes it a realisation that is found and
        // then rejected.
        if (r != 1)
            std::filesystem::copy_file(kEnsemble + "/real-" + std::to_string(r) + "/CASE.UNSMRY",
                                       real + "/CASE.UNSMRY");
    }
    std::ofstream(dir + "/params.txt") << "REAL,MULT\n0,1.5\n7,2\n";
    ASSERT_TRUE(Run("ktCommandImportEnsemble", EnsembleIDs(dir), ParameterProps(dir + "/params.txt")));
    EXPECT_EQ(store.FindEnsemble("E")->GetRealisationCount(), 2);
    const std::vector<std::string> warnings = Warnings();
    ASSERT_EQ(warnings.size(), 3u);
    // Only the beginning is compared, because the reason after the colon is not fixed here. real-1
    // gets no second warning for its missing row, since it has already been dropped.
    EXPECT_EQ(warnings[0].rfind("实现 " + dir + "/real-1/CASE.SMSPEC 无法读取，未放入集合：", 0), 0u) << warnings[0];
    EXPECT_EQ(warnings[1], "参数表 " + dir + "/params.txt 第 3 行的实现 7 不在集合中");
    EXPECT_EQ(warnings[2], "参数表 " + dir + "/params.txt 没有实现 real-2 的参数");

    // An empty `table` means no parameter file is passed; a named table with empty `tableText` is
    // passed but never written, which gives the missing file case.
    struct Case {
        std::string path, table, tableText, error;
    };
    // Unlike the unmatched rows above, a malformed or missing table refuses the whole import, even
    // though `dir` still holds two readable realisations.
    const Case cases[] = {
        {dir + "/none-*/CASE.SMSPEC", "", "", "输入算例集合 F 失败：" + dir + "/none-*/CASE.SMSPEC 没有找到任何算例的汇总文件（.SMSPEC）"},
        {dir + "/real-1/CASE.SMSPEC", "", "", "输入算例集合 F 失败：" + dir + "/real-1/CASE.SMSPEC 的 1 个算例都无法读取"},
        {dir, dir + "/bad.txt", "REAL MULT\n0 x\n",
         "输入算例集合 F 失败：参数表 " + dir + "/bad.txt 第 2 行：参数 MULT 的值 \"x\" 不是数"},
        {dir, dir + "/bad.txt", "REAL MULT\n0 1 2\n", "输入算例集合 F 失败：参数表 " + dir + "/bad.txt 第 2 行有 3 列，表头有 2 列"},
        {dir, dir + "/missing.txt", "", "输入算例集合 F 失败：无法打开参数表 " + dir + "/missing.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the command runs. Opening it truncates, which lets two cases share bad.txt.
        if (!c.tableText.empty()) std::ofstream(c.table) << c.tableText;
        ClearMessages();
        ktProp props = c.table.empty() ? ktProp() : ParameterProps(c.table);
        // E is already in the store from the import above, so a separate ID is needed to show that
        // a failed run stores nothing.
        EXPECT_FALSE(Run("ktCommandImportEnsemble", EnsembleIDs(c.path, "F"), props));
        ASSERT_FALSE(Errors().empty());
        EXPECT_EQ(Errors().back(), c.error);
        EXPECT_FALSE(store.FindEnsemble("F"));
    }
    ExpectRefusedWithoutStore("ktCommandImportEnsemble", EnsembleIDs(dir));
}
