// A case's summary in the store: key lookup and patterns, dates of steps,
// values read once through the source, and statistics over cases.
#include <gtest/gtest.h>

#include <cmath>

#include "ktSummary.h"

namespace {

// Values v(step) = base + step * slope for every vector; counts its loads.
class LineSource : public ktSummarySource {
public:
    LineSource(double base, double slope, int steps) : m_base(base), m_slope(slope), m_steps(steps) {}
    // Returns one line per requested index, in the order asked for. It does not fail, so the error
    // text stays untouched.
    bool Load(const std::vector<int>& vectors, std::vector<std::vector<float>>& values, CString&) override {
        ++loads;
        values.clear();
        for (int v : vectors) {
            std::vector<float> line;
            // The vector's index is added too, so that lines of one case differ: with base 10 and
            // slope 2, vector 1 gives 11, 13, 15 and vector 0 gives 10, 12, 14.
            for (int s = 0; s < m_steps; ++s) line.push_back(static_cast<float>(m_base + v + s * m_slope));
            values.push_back(line);
        }
        return true;
    }
    int loads = 0;

private:
    double m_base, m_slope;
    int m_steps;
};

// The tests below refer to these vectors by position, 0 for FOPR to 4 for RPR:1, so a new one
// belongs at the end. The source gets as many steps as there are days; sourceOut shares it with
// the test, which can then read its load count.
AUptr<ktSummary> MakeCase(double base, double slope, std::vector<double> days, ktTime start = ktTime(2020, 1, 1),
                          std::shared_ptr<LineSource>* sourceOut = nullptr) {
    std::vector<ktSummaryVector> vectors = {{"FOPR", "FOPR", "", 0, "", "SM3/DAY"},
                                            {"WOPR:PROD", "WOPR", "PROD", 0, "", "SM3/DAY"},
                                            {"WOPR:PROD2", "WOPR", "PROD2", 0, "", "SM3/DAY"},
                                            {"WWPR:PROD", "WWPR", "PROD", 0, "", "SM3/DAY"},
                                            {"RPR:1", "RPR", "", 1, "", "BARSA"}};
    auto source = std::make_shared<LineSource>(base, slope, static_cast<int>(days.size()));
    if (sourceOut) *sourceOut = source;
    return MakeAUptr<ktSummary>("C", start, 0.0, vectors, days, source);
}

}  // namespace

TEST(Summary, PatternsSelectVectorsByKey) {
    AUptr<ktSummary> c = MakeCase(0, 1, {0, 1});
    struct Case {
        const char* pattern;
        std::vector<int> expected;
    };
    // A pattern has to cover the whole key: "FOP" does not find FOPR, and "W*PR:PROD" leaves out
    // WOPR:PROD2 until a star follows.
    const Case cases[] = {
        {"WOPR:*", {1, 2}}, {"W*PR:PROD", {1, 3}}, {"W*PR:PROD*", {1, 2, 3}}, {"?PR:1", {4}},
        {"RPR:?", {4}},     {"*", {0, 1, 2, 3, 4}}, {"FOPR", {0}},            {"FOP", {}},
    };
    for (const Case& k : cases) EXPECT_EQ(c->MatchVectors(k.pattern), k.expected) << k.pattern;
    EXPECT_EQ(c->FindVector("WWPR:PROD"), 3);
    EXPECT_EQ(c->FindVector("wwpr:prod"), -1);
}

TEST(Summary, StepsHaveDatesAndACommonTimeAxis) {
    // 2020 is a leap year: day 59 after 1 January is 29 February and day 366 is 1 January 2021.
    // The half day of step 2 does not show in its date, but GetTime keeps it.
    AUptr<ktSummary> c = MakeCase(0, 1, {0, 31, 59.5, 366}, ktTime(2020, 1, 1));
    EXPECT_EQ(c->GetDate(0), ktTime(2020, 1, 1));
    EXPECT_EQ(c->GetDate(1), ktTime(2020, 2, 1));
    EXPECT_EQ(c->GetDate(2), ktTime(2020, 2, 29));
    EXPECT_EQ(c->GetDate(3), ktTime(2021, 1, 1));
    EXPECT_DOUBLE_EQ(c->GetTime(2), static_cast<double>(ktTime::DayNumber(ktTime(2020, 1, 1))) + 59.5);
}

TEST(Summary, ValuesAreReadOnceAndKept) {
    std::shared_ptr<LineSource> source;
    AUptr<ktSummary> c = MakeCase(10, 2, {0, 1, 2}, ktTime(2020, 1, 1), &source);
    CString error;
    EXPECT_EQ(c->GetLoadedCount(), 0);
    auto v = c->GetValues(1, error);
    ASSERT_TRUE(v);
    EXPECT_EQ(*v, std::vector<float>({11, 13, 15}));
    // Compares the handles, not the numbers: the second call must give back the kept values.
    EXPECT_EQ(c->GetValues(1, error), v);
    EXPECT_EQ(source->loads, 1);
    EXPECT_EQ(c->GetLoadedBytes(), 3 * sizeof(float));
    ASSERT_TRUE(c->LoadAll(error));
    // The count is of calls, not vectors: LoadAll fetches what is left in a single call.
    EXPECT_EQ(source->loads, 2);
    EXPECT_EQ(c->GetLoadedCount(), 5);
    // Valid indices are 0 to 4, and the error text has to name the refused one.
    EXPECT_FALSE(c->GetValues(5, error));
    EXPECT_NE(error.str().find("5"), std::string::npos);
}

TEST(Summary, StatisticsOverCasesAtEveryDate) {
    // Five cases of FOPR = 10 * k (k = 1..5) at days 0 and 10; the last has
    // a step at day 5 too and the first ends at day 5.
    std::vector<AUptr<ktSummary>> cases;
    // FOPR is vector 0, so its index adds nothing and the values are exactly 10 * k.
    for (int k = 1; k <= 4; ++k) cases.push_back(MakeCase(10.0 * k, 0, {0, 10}));
    cases.push_back(MakeCase(50, 10, {0, 5, 10}));  // 50, 60, 70
    // An empty handle is passed over: the counts below stay at 5.
    cases.push_back(nullptr);
    ktSummaryStatistics stats;
    CString error;
    ASSERT_TRUE(ComputeSummaryStatistics(cases, "FOPR", stats, error)) << error.str();
    const double day0 = static_cast<double>(ktTime::DayNumber(ktTime(2020, 1, 1)));
    // The axis is the union of the cases' steps as absolute day numbers, with shared days held
    // once.
    ASSERT_EQ(stats.times, std::vector<double>({day0, day0 + 5, day0 + 10}));
    EXPECT_EQ(stats.count, std::vector<int>({5, 5, 5}));
    // Day 0: 10 20 30 40 50; day 5: 10 20 30 40 60; day 10: ... 70.
    EXPECT_DOUBLE_EQ(stats.mean[0], 30);
    EXPECT_DOUBLE_EQ(stats.mean[1], 32);
    EXPECT_DOUBLE_EQ(stats.p50[2], 30);
    // numpy.percentile([10,20,30,40,70], 90) = 58, (.., 10) = 14.
    EXPECT_DOUBLE_EQ(stats.p10[2], 58);
    // p10 is the high end and p90 the low one. Among five sorted values the 90th percentile has
    // rank 0.9 * 4 = 3.6, so 40 + 0.6 * 30 = 58; the 10th has rank 0.4, so 10 + 0.4 * 10 = 14.
    EXPECT_DOUBLE_EQ(stats.p90[2], 14);

    // A case counts within its own steps only.
    cases.push_back(MakeCase(100, 0, {20, 30}));
    // The same stats object is filled again, so earlier results must be replaced, not appended to.
    ASSERT_TRUE(ComputeSummaryStatistics(cases, "FOPR", stats, error));
    EXPECT_EQ(stats.count, std::vector<int>({5, 5, 5, 1, 1}));
    EXPECT_DOUBLE_EQ(stats.mean[3], 100);

    // A key that no case holds is an error, not an empty result.
    EXPECT_FALSE(ComputeSummaryStatistics(cases, "FGPR", stats, error));
    EXPECT_NE(error.str().find("FGPR"), std::string::npos);
}
