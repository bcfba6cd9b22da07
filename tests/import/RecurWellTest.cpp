/*
 * Imports recurrent files, which hold properties and wells per time step, into a model that
 * already has a grid, and checks the collections that result in its property manager and well
 * manager. Each test describes the file as a TORVRecurrentContent, which Import writes to disk
 * before running the command. SetUp must import the grid first, because the command looks up the
 * model and both managers by ID. ExpectUnchanged describes the state right after SetUp, so it fits
 * only as long as no file with time steps has been imported successfully.
 */
#include "ImportTestSupport.h"

using namespace importtest;

namespace {

// A model "M" on a 2 x 2 x 1 grid with 3 active cells.
class RecurWell : public ImportTest {
protected:
    void SetUp() override {
        // Three of the four cells are listed, so the number of active cells (3) differs from the
        // grid's total (4) and a mix-up of the two would show.
        WriteInit(File("BOX.INIT"), BoxInit(2, 2, 1, {0, 1, 3}));
        ASSERT_TRUE(Run("ktCommandImportGridInit", GridInitIDs(File("BOX.INIT"))));
        // Fetched once and used after every import: the command has to fill these same managers,
        // not put new ones in their place.
        model = store.Find("M");
        props = model->FindPropertyManager("M_PROP");
        wells = model->FindWellManager("M_WELL");
        ClearMessages();
    }
    bool Import(const TORVRecurrentContent& content, const std::string& name = "BOX.RECU") {
        WriteRecurrent(File(name), content);
        return Run("ktCommandImportRecurWell", RecurIDs(File(name)));
    }
    // Time steps of the property manager and of the well manager.
    void ExpectUnchanged() {
        EXPECT_EQ(props->GetTotalTimeSteps(), 0);
        // The one collection is the static one from the grid import, which does not count as a
        // time step.
        EXPECT_EQ(props->GetPropertyCollectionCount(), 1);
        EXPECT_EQ(wells->GetWellCollectionCount(), 0);
    }

    AUptr<ktModel> model;
    AUptr<ktPropertyManager> props;
    AUptr<ktWellManager> wells;
};

}  // namespace

TEST_F(RecurWell, OneCollectionOfEachKindPerTimeStep) {
    TORVRecurrentContent content = BoxRecurrent(2, 2, 1, 3);
    // The last three arguments are the active cells, the properties and the wells of the step. The
    // step numbers 1, 12 and 30 have gaps, so a step number cannot pass for a position.
    content.steps.push_back(BoxStep(1, TORVDate(2010, 1, 1), 3, 3, 2));
    content.steps.push_back(BoxStep(12, TORVDate(2010, 4, 1), 3, 5, 2));
    content.steps.push_back(BoxStep(30, TORVDate(2010, 7, 15), 3, 4, 3));
    ASSERT_TRUE(Import(content));

    EXPECT_EQ(Errors(), std::vector<std::string>{});
    // The message gives the largest count of any one step, not a sum: properties max(3, 5, 4) = 5,
    // wells max(2, 2, 3) = 3.
    EXPECT_EQ(Infos(), std::vector<std::string>{"从 " + File("BOX.RECU") +
                                                " 输入动态属性和井 到 M_PROP 成功； 相关信息： 动态属性个数=5, "
                                                "井数=3, 时间步=3"});
    CArray<int> steps;
    EXPECT_EQ(props->GetTotalTimeSteps(steps), 3);
    EXPECT_EQ(std::vector<int>(steps.begin(), steps.end()), (std::vector<int>{1, 12, 30}));
    const int counts[3] = {3, 5, 4};
    const ktTime dates[3] = {ktTime(2010, 1, 1), ktTime(2010, 4, 1), ktTime(2010, 7, 15)};
    for (int s = 0; s < 3; ++s) {
        // Looked up by step number, so s = 1 asks for step 12. The well collections further down
        // are fetched by position instead.
        AUptr<ktPropertyCollection> collection = props->GetRecurPropertyCollection(steps[s]);
        ASSERT_TRUE(collection);
        EXPECT_EQ(collection->GetTimeStep(), steps[s]);
        EXPECT_EQ(collection->GetTime(), dates[s]);
        ASSERT_EQ(collection->GetPropertyCount(), counts[s]);
        for (int b = 0; b < counts[s]; ++b) {
            AUptr<ktProperty> p = collection->GetPropertyAt(b);
            EXPECT_EQ(p->GetName(), FormatString("PROP%d", b));
            EXPECT_EQ(p->GetUnit().str(), "UNIT");
            EXPECT_EQ(p->GetDataType(), ktProperty::FloatType);
            EXPECT_EQ(p->GetTimeStep(), steps[s]);
            // Each value encodes its step, property and cell. Step 12, property 2 holds 12020,
            // 12021 and 12022, so a block stored under the wrong step or property gives a
            // mismatch.
            const float base = 1000.0f * steps[s] + 10.0f * b;
            EXPECT_EQ(FloatValues(p), (std::vector<float>{base, base + 1, base + 2}));
        }
    }
    // The static collection is untouched.
    EXPECT_EQ(props->GetInitPropertyCollection()->GetPropertyCount(), 4);

    ASSERT_EQ(wells->GetWellCollectionCount(), 3);
    const int wellCounts[3] = {2, 2, 3};
    for (int s = 0; s < 3; ++s) {
        AUptr<ktWellCollection> c = wells->GetWellCollectionAt(s);
        EXPECT_EQ(c->GetTimeStep(), steps[s]);
        EXPECT_EQ(c->GetTime(), dates[s]);
        EXPECT_EQ(c->GetNCells(), 3);
        ASSERT_EQ(c->GetTotalWells(), wellCounts[s]);
        // The expected rate grows with the well, 10 for W1, 20 for W2 and 30 for W3, so values
        // assigned to the wrong well are noticed.
        for (int w = 0; w < wellCounts[s]; ++w) {
            EXPECT_EQ(c->GetWellName(w), FormatString("W%d", w + 1));
            // The well record's blocks reach the collection in their places.
            EXPECT_EQ(c->GetWellDynValue(w, c->FindWellDyn("WOPR")), 10.0f * (w + 1));
            EXPECT_EQ(c->GetPerfDynValue(w, 0, c->FindPerfDyn("CPRES")), 200.0f);
            EXPECT_EQ(c->GetTotalPerfs(w), 1);
            EXPECT_EQ(c->GetPerfStatus(w, 0), 1);
            EXPECT_EQ(c->GetCellNaturalIIndex(w, 0), 0);
        }
    }
}

TEST_F(RecurWell, NoTimeStepsAddsNothingAndSucceeds) {
    // A file without steps is valid input: the command succeeds, reports zero for all three counts
    // and creates no collection.
    ASSERT_TRUE(Import(BoxRecurrent(2, 2, 1, 3)));
    EXPECT_EQ(Infos(), std::vector<std::string>{"从 " + File("BOX.RECU") +
                                                " 输入动态属性和井 到 M_PROP 成功； 相关信息： 动态属性个数=0, "
                                                "井数=0, 时间步=0"});
    ExpectUnchanged();
}

TEST_F(RecurWell, IntegerBlocksBecomeFloatsOfTheSameValues) {
    TORVRecurrentContent content = BoxRecurrent(2, 2, 1, 3);
    content.steps.push_back(BoxStep(1, TORVDate(2011, 2, 3), 3, 1, 0));
    // Follows the step's one float property. It has one value for each of the 3 active cells, and
    // all of them, 123456 included, are small enough for a float to hold exactly.
    content.steps[0].properties.push_back(MakeIntPropBlock("REGION", "NULL", {7, -2, 123456}));
    ASSERT_TRUE(Import(content));
    AUptr<ktProperty> region = props->FindProperty("REGION", 1);
    ASSERT_TRUE(region);
    EXPECT_EQ(region->GetDataType(), ktProperty::FloatType);
    EXPECT_EQ(FloatValues(region), (std::vector<float>{7.0f, -2.0f, 123456.0f}));
}

TEST_F(RecurWell, ActiveCellCountsAloneDecideWhetherTheFileFits) {
    // Another grid with as many active cells is accepted.
    TORVRecurrentContent other = BoxRecurrent(3, 1, 1, 3);
    other.steps.push_back(BoxStep(5, TORVDate(2012, 1, 1), 3, 2, 1));
    ASSERT_TRUE(Import(other, "OTHER.RECU"));
    EXPECT_EQ(props->GetTotalTimeSteps(), 1);

    // One cell more or less is refused and changes nothing.
    for (int cells : {2, 4}) {
        ClearMessages();
        TORVRecurrentContent content = BoxRecurrent(2, 2, 1, cells);
        content.steps.push_back(BoxStep(7, TORVDate(2012, 2, 1), cells, 2, 1));
        EXPECT_FALSE(Import(content, "WRONG.RECU")) << cells;
        EXPECT_EQ(Errors(), std::vector<std::string>{"动态属性文件" + File("WRONG.RECU") + "和现有的网格数据不匹配"});
        EXPECT_EQ(props->GetTotalTimeSteps(), 1);
        EXPECT_EQ(wells->GetWellCollectionCount(), 1);
    }
}

TEST_F(RecurWell, ImportingTheSameStepsAgainReplacesThem) {
    TORVRecurrentContent content = BoxRecurrent(2, 2, 1, 3);
    content.steps.push_back(BoxStep(1, TORVDate(2010, 1, 1), 3, 2, 1));
    content.steps.push_back(BoxStep(2, TORVDate(2010, 2, 1), 3, 2, 1));
    ASSERT_TRUE(Import(content));
    // Kept from before the second import, so that the check below can tell a new collection from
    // the old one filled again.
    AUptr<ktPropertyCollection> old = props->GetRecurPropertyCollection(2);

    // Index 1 is time step 2, which goes from 2 properties and 1 well to 3 and 2. Step 1 is
    // repeated and step 3 is new, so 3 steps are expected in total, not 2 + 3 = 5.
    content.steps[1] = BoxStep(2, TORVDate(2010, 2, 1), 3, 3, 2);
    content.steps.push_back(BoxStep(3, TORVDate(2010, 3, 1), 3, 1, 1));
    ASSERT_TRUE(Import(content, "AGAIN.RECU"));
    EXPECT_EQ(props->GetTotalTimeSteps(), 3);
    EXPECT_NE(props->GetRecurPropertyCollection(2), old);
    EXPECT_EQ(props->GetRecurPropertyCollection(2)->GetPropertyCount(), 3);
    ASSERT_EQ(wells->GetWellCollectionCount(), 3);
    EXPECT_EQ(wells->FindWellCollection(2)->GetTotalWells(), 2);
}

TEST_F(RecurWell, RefusalsNameWhatIsMissing) {
    TORVRecurrentContent content = BoxRecurrent(2, 2, 1, 3);
    content.steps.push_back(BoxStep(1, TORVDate(2010, 1, 1), 3, 1, 1));
    WriteRecurrent(File("BOX.RECU"), content);
    // A complete set of IDs for a readable file. The rows below each change it, so the refusal
    // comes from that change.
    const ktProp ids = RecurIDs(File("BOX.RECU"));
    // Removes the pair and appends it with the new value. `ids` itself stays complete for the next
    // row.
    auto with = [&](const char* name, const char* value) {
        ktProp copy = Without(ids, name);
        copy.AddPair(name, value);
        return copy;
    };
    const struct {
        ktProp id;
        std::string error;
    } cases[] = {
        {Without(ids, "Vendor"), "获取命令ktCommandImportRecurWell的ID参数 Vendor 失败"},
        {Without(ids, "PathName"), "获取命令ktCommandImportRecurWell的ID参数 PathName 失败"},
        {Without(ids, "ModelID"), "获取命令ktCommandImportRecurWell的ID参数 ModelID 失败"},
        {Without(ids, "PropManangerID"), "获取命令ktCommandImportRecurWell的ID参数 PropManangerID 失败"},
        {Without(ids, "WellManagerID"), "获取命令ktCommandImportRecurWell的ID参数 WellManagerID 失败"},
        {with("ModelID", "NOPE"), "不能找到对象NOPE"},
        {with("PropManangerID", "NO_PROP"), "不能找到对象NO_PROP"},
        {with("WellManagerID", "NO_WELL"), "不能找到对象NO_WELL"},
        // Both managers missing: the property manager is named.
        {[&] {
             // `with` starts from `ids` and changes one pair, so the second manager has to be
             // changed in the copy it returned.
             ktProp both = with("WellManagerID", "NO_WELL");
             both.GetPair("PropManangerID", true)->SetValue("NO_PROP");
             return both;
         }(),
         "不能找到对象NO_PROP"},
    };
    for (const auto& c : cases) {
        ClearMessages();
        EXPECT_FALSE(Run("ktCommandImportRecurWell", c.id)) << c.error;
        EXPECT_EQ(Errors(), std::vector<std::string>{c.error});
        EXPECT_EQ(Infos(), std::vector<std::string>{});
        // Because a refusal must leave the model as it was, all the cases can run one after
        // another on the same one.
        ExpectUnchanged();
    }
    // A file that cannot be read: the fixed text, then the reader's reason.
    for (const std::string& path : {File("MISSING.RECU"), File("BOX.INIT")}) {
        ClearMessages();
        EXPECT_FALSE(Run("ktCommandImportRecurWell", with("PathName", path.c_str()))) << path;
        ExpectReadRefused("读取动态属性文件 " + path + " 失败", path, path, path == File("BOX.INIT"));
        EXPECT_EQ(Infos(), std::vector<std::string>{});
        ExpectUnchanged();
    }
}

TEST_F(RecurWell, WithoutActiveViewOrStoreTheCommandFails) {
    TORVRecurrentContent content = BoxRecurrent(2, 2, 1, 3);
    content.steps.push_back(BoxStep(1, TORVDate(2010, 1, 1), 3, 1, 1));
    // The file is written although the command must fail, so that a missing file cannot be the
    // cause.
    WriteRecurrent(File("BOX.RECU"), content);
    ExpectRefusedWithoutStore("ktCommandImportRecurWell", RecurIDs(File("BOX.RECU")));
    ExpectUnchanged();
}
