// The difference of a recurrent property between two cases on one grid: made
// at the dates both have, its values made when first read, the steps of one
// case that the other lacks counted, and the refusals named.
#include <nlohmann/json.hpp>

#include "EclReference.h"
#include "ImportTestSupport.h"

using namespace importtest;
using ecltest::FixtureBase;

namespace {

// The property manager IDs are derived from the model names, "M" giving "M_PROP", so both models
// must have been imported under that naming, as ImportCases does.
ktProp DifferenceIDs(const char* model = "M", const char* other = "N", const char* property = "PRESSURE") {
    ktProp ids;
    ids.AddPair("ModelID", model);
    ids.AddPair("PropManangerID", CString(std::string(model) + "_PROP"));
    ids.AddPair("OtherModelID", other);
    ids.AddPair("OtherPropManangerID", CString(std::string(other) + "_PROP"));
    ids.AddPair("PropertyName", property);
    return ids;
}

class DifferenceProperty : public ImportTest {
protected:
    // Two cases of the tiny run: N's pressure halved at every step, and M
    // with a step at a date that N does not have.
    void ImportCases(const char* otherGrid = "tiny/TINY553") {
        // The grid goes first for each model: it creates the model and the property manager that
        // the restart import then fills with time steps.
        ASSERT_TRUE(Run("ktCommandImportGridInit", GridInitIDs(FixtureBase("tiny/TINY553") + ".EGRID", "M")));
        ASSERT_TRUE(Run("ktCommandImportRecurWell", RecurIDs(FixtureBase("tiny/TINY553") + ".UNRST", "M")));
        ASSERT_TRUE(Run("ktCommandImportGridInit", GridInitIDs(FixtureBase(otherGrid) + ".EGRID", "N")));
        ASSERT_TRUE(Run("ktCommandImportRecurWell", RecurIDs(FixtureBase(otherGrid) + ".UNRST", "N")));
        AUptr<ktPropertyManager> n = store.Find("N")->FindPropertyManager("N_PROP");
        // Halving is done in place through the data pointer, so the values must be floats.
        // Collections without PRESSURE are skipped.
        for (int c = 0; c < n->GetPropertyCollectionCount(); ++c)
            if (AUptr<ktProperty> p = n->GetPropertyCollectionAt(c)->FindProperty("PRESSURE"))
                for (int v = 0; v < p->GetDataCount(); ++v) p->GetData().as<float>()[v] *= 0.5f;
        AUptr<ktPropertyManager> m = store.Find("M")->FindPropertyManager("M_PROP");
        // Step 99 gets M's own PRESSURE from another step, so it lacks nothing but a matching date
        // in N.
        auto extra = MakeAUptr<ktPropertyCollection>(99, ktTime(2031, 1, 1));
        extra->AddProperty(m->GetPropertyCollectionAt(1)->FindProperty("PRESSURE"));
        m->AddPropertyCollection(extra);
        // Drops the messages of the imports, so that what a test reads afterwards comes from the
        // command it runs.
        ClearMessages();
    }
};

}  // namespace

TEST_F(DifferenceProperty, IsMadeAtTheDatesBothCasesHave) {
    ImportCases();
    ASSERT_TRUE(Run("ktCommandCreateDifferenceProperty", DifferenceIDs())) << Errors().front();
    // The one step counted as unmatched is step 99, added by ImportCases.
    EXPECT_EQ(Infos().back(), "创建差值属性 PRESSURE_DIFF = PRESSURE(M) - PRESSURE(N) 成功：7 个时间步，1 个时间步在 N 中没有同一日期的值");
    AUptr<ktPropertyManager> m = store.Find("M")->FindPropertyManager("M_PROP");
    int steps = 0;
    for (int c = 0; c < m->GetPropertyCollectionCount(); ++c) {
        AUptr<ktPropertyCollection> collection = m->GetPropertyCollectionAt(c);
        AUptr<ktProperty> difference = collection->FindProperty("PRESSURE_DIFF");
        // Collections numbered below 1 hold no report step, and step 99 has no partner in N, so
        // neither may receive a difference.
        if (collection->GetTimeStep() < 1 || collection->GetTimeStep() == 99) {
            EXPECT_FALSE(difference) << collection->GetTimeStep();
            continue;
        }
        ASSERT_TRUE(difference) << collection->GetTimeStep();
        ++steps;
        EXPECT_EQ(difference->GetUnit().str(), "BARSA");
        EXPECT_EQ(difference->GetTimeStep(), collection->GetTimeStep());
        // Both cases come from the same file and only N was halved, so M's pressure is enough to
        // work out N's.
        const std::vector<float> pressure = FloatValues(collection->FindProperty("PRESSURE"));
        const std::vector<float> values = FloatValues(difference);
        ASSERT_EQ(values.size(), pressure.size());
        // Exact comparison works because the expected value repeats the same float arithmetic: 200
        // in M is 100 in N, a difference of 100.
        for (size_t v = 0; v < values.size(); ++v) EXPECT_EQ(values[v], pressure[v] - pressure[v] * 0.5f) << v;
    }
    // Without this count the loop would also pass if it had met no report step at all.
    EXPECT_EQ(steps, 7);

    // Made again under another name, and again under the same one: replaced.
    ktProp props;
    // DifferenceName replaces the default name, which is the property's name followed by _DIFF.
    props.AddPair("DifferenceName", "DP");
    ASSERT_TRUE(Run("ktCommandCreateDifferenceProperty", DifferenceIDs(), props));
    ASSERT_TRUE(Run("ktCommandCreateDifferenceProperty", DifferenceIDs(), props));
    AUptr<ktPropertyCollection> first = m->GetPropertyCollection(1);
    int named = 0;
    // Counts by name, since a lookup would succeed with duplicates too: a second run that appended
    // would give 2.
    for (int p = 0; p < first->GetPropertyCount(); ++p) named += first->GetPropertyAt(p)->GetName() == "DP";
    EXPECT_EQ(named, 1);
}

TEST_F(DifferenceProperty, RefusalsAreNamed) {
    // N now has a different grid, which the first case needs. The later ones subtract M from
    // itself to get past the grid check, or name a model X that was not imported.
    ImportCases("tinyact/TINYACT");
    struct Case {
        ktProp ids;
        ktProp props;
        std::string error;
    };
    ktProp sameName;
    sameName.AddPair("DifferenceName", "PRESSURE");
    const Case cases[] = {
        {DifferenceIDs(), {}, "创建差值属性 PRESSURE_DIFF 失败：模型 M 与 N 的网格或活动单元不同"},
        {DifferenceIDs("M", "M", "NOPE"), {}, "创建差值属性 NOPE_DIFF 失败：模型 M 与 M 没有同一日期都有的动态属性 NOPE"},
        {DifferenceIDs("M", "M"), sameName, "创建差值属性 PRESSURE 失败：新属性不能与被减的属性同名"},
        {DifferenceIDs("M", "X"), {}, "不能找到对象X"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // Each case starts with no messages, so an error left by the previous one cannot satisfy
        // the checks below.
        ClearMessages();
        EXPECT_FALSE(Run("ktCommandCreateDifferenceProperty", c.ids, c.props));
        ASSERT_FALSE(Errors().empty());
        EXPECT_EQ(Errors().back(), c.error);
    }
}
