// The import commands on the simulator fixtures that `flow` wrote: the grid
// from its grid or its init file, the case's siblings, the corner
// coordinates against the independent reader opm.io.ecl, the restart steps
// and wells, the start date in the state, and what a grid-only import or a
// case without init file gives.
#include <filesystem>

#include <nlohmann/json.hpp>

#include "EclReference.h"
#include "ImportTestSupport.h"
#include "StoreState.h"

using namespace importtest;
using ecltest::FixtureBase;
using ecltest::Reference;

namespace {

class EclImport : public ImportTest {
protected:
    // Copies the fixture's files with these names into the scratch folder.
    void CopyCase(const std::string& c, const std::vector<std::pair<std::string, std::string>>& renames) {
        // The first of the pair is the fixture's extension, the second the whole new file name.
        // Tests can thus choose the letter case of a name or leave a sibling out.
        for (const auto& r : renames)
            std::filesystem::copy_file(FixtureBase(c) + r.first, File(r.second),
                                       std::filesystem::copy_options::overwrite_existing);
    }
};

}  // namespace

TEST_F(EclImport, GridFromEitherFileMatchesTheReferenceReader) {
    REQUIRE_REFERENCE_READER();
    for (const char* c : {"tinyact/TINYACT", "spe9/SPE9_CP_SHORT"}) {
        const nlohmann::json& ref = Reference(c);
        ASSERT_FALSE(ref.is_null());
        // Both extensions name the same case, so either one must lead to the same grid and
        // properties. Each round imports into model M and replaces the model of the round before.
        for (const char* ext : {".EGRID", ".INIT"}) {
            SCOPED_TRACE(std::string(c) + ext);
            ClearMessages();
            ASSERT_TRUE(Run("ktCommandImportGridInit", GridInitIDs(FixtureBase(c) + ext))) << Errors().front();
            AUptr<ktGrid> grid = store.Find("M")->GetGrid();
            ASSERT_TRUE(grid->IsCornerPoint());
            EXPECT_EQ(grid->GetCells(), ref["active"].get<int>());
            // The reference keys its corners by cell number written as text, hence the conversion
            // before the lookup.
            for (const auto& cell : ref["corners"].items()) {
                float corners[8][3];
                grid->GetCellCorners(std::stoi(cell.key()), corners);
                // The tolerance is absolute near zero and relative for large values: 0.00001 at 0,
                // but about 0.09 at a depth of 9000, where a float cannot hold finer absolute
                // steps as well.
                for (int k = 0; k < 8; ++k)
                    for (int a = 0; a < 3; ++a)
                        EXPECT_NEAR(corners[k][a], cell.value()[k][a].get<double>(),
                                    1e-5 * (1 + std::abs(cell.value()[k][a].get<double>())))
                            << "cell " << cell.key() << " corner " << k;
            }
            AUptr<ktPropertyCollection> props = store.Find("M")->FindPropertyManager("M_PROP")->GetInitPropertyCollection();
            // The four generated index properties come on top of the arrays the reference lists
            // for the init file.
            EXPECT_EQ(props->GetPropertyCount(), 4 + static_cast<int>(ref["init"].size()));
            const AUptr<ktProperty> poro = props->FindProperty("PORO");
            ASSERT_TRUE(poro);
            EXPECT_EQ(poro->GetUnit().str(), "FRAC");
            EXPECT_EQ(props->FindProperty("SATNUM")->GetDataType(), ktProperty::IntType);
            EXPECT_EQ(props->FindProperty("PERMX")->GetUnit().str(), "MD");
            EXPECT_EQ(props->FindProperty("DEPTH")->GetUnit().str(), ref["unitSystem"] == 2 ? "FEET" : "METRES");
            // From the second round on a replacement notice comes before the success message, so
            // the last message is the one to read.
            const std::string info = Infos().back();
            EXPECT_NE(info.find("非零空隙体积单元个数=" + std::to_string(ref["active"].get<int>())), std::string::npos)
                << info;
        }
    }
}

TEST_F(EclImport, RestartStepsAndWellsAreImportedWithTheirDates) {
    REQUIRE_REFERENCE_READER();
    const nlohmann::json& ref = Reference("tiny/TINY553");
    ASSERT_TRUE(Run("ktCommandImportGridInit", GridInitIDs(FixtureBase("tiny/TINY553") + ".EGRID")));
    ASSERT_TRUE(Run("ktCommandImportRecurWell", RecurIDs(FixtureBase("tiny/TINY553") + ".UNRST"))) << Errors().front();
    AUptr<ktModel> model = store.Find("M");
    AUptr<ktPropertyManager> props = model->FindPropertyManager("M_PROP");
    // Fatal, because the loop below looks steps up by number and the well check asks for step 7.
    ASSERT_EQ(props->GetTotalTimeSteps(), 7);
    EXPECT_NE(Infos().back().find("动态属性个数=3, 井数=2, 时间步=7"), std::string::npos) << Infos().back();
    for (const auto& step : ref["steps"]) {
        // Looked up by the sequence number in the file, not by position in the reference list.
        AUptr<ktPropertyCollection> c = props->GetRecurPropertyCollection(step["seq"].get<int>());
        ASSERT_TRUE(c);
        // The date is packed as year, month, day in one integer: 2020, 1, 1 gives 20200101.
        EXPECT_EQ(c->GetTime().ToInt(),
                  step["date"][0].get<int>() * 10000 + step["date"][1].get<int>() * 100 + step["date"][2].get<int>());
        // Compared exactly, unlike the corners, since the stored floats should pass through
        // unchanged.
        EXPECT_EQ(FloatValues(c->FindProperty("PRESSURE")), step["solution"]["PRESSURE"].get<std::vector<float>>());
        EXPECT_EQ(c->FindProperty("PRESSURE")->GetUnit().str(), "BARSA");
        ASSERT_TRUE(c->FindProperty("SOIL"));
    }
    AUptr<ktWellCollection> last = model->FindWellManager("M_WELL")->FindWellCollection(7);
    ASSERT_TRUE(last && last->IsValid());
    EXPECT_EQ(last->GetWellName(0).str(), "INJ");
    EXPECT_EQ(last->GetWellStatus(0), 0);
    EXPECT_EQ(last->GetWellTypeDescription(0).str(), "注水井");

    // The start date is the model's, shown in the state.
    nlohmann::json state;
    // The grid import set the start date and the restart import followed it, so this also shows
    // that the later command kept it.
    WriteStoreState(store, state);
    EXPECT_EQ(state["models"][0]["startDate"], "2020/01/01");
    EXPECT_EQ(state["models"][0]["gridUnit"], "METRES");
}

TEST_F(EclImport, SiblingsAreFoundInEitherCaseAndAMissingInitFileIsSaid) {
    // The siblings differ in the case of both stem and extension. On a file system that tells case
    // apart, a plain change of extension would not find one from the other.
    CopyCase("tiny/TINY553", {{".EGRID", "CASE.EGRID"}, {".INIT", "case.init"}});
    ASSERT_TRUE(Run("ktCommandImportGridInit", GridInitIDs(File("CASE.EGRID"))));
    // Four generated properties plus 17 from the init file. A sibling that was not found would
    // leave 4.
    EXPECT_EQ(store.Find("M")->FindPropertyManager("M_PROP")->GetInitPropertyCollection()->GetPropertyCount(), 4 + 17);
    ASSERT_TRUE(Run("ktCommandImportGridInit", GridInitIDs(File("case.init"), "N")));
    // The search now runs from init to grid. The title follows the file named in the command, so
    // it is "case" and not "CASE".
    EXPECT_EQ(store.Find("N")->GetModelName().str(), "case");

    // The grid has no init file under its own stem. CASE.EGRID and case.init in the same folder
    // must not be taken for its siblings.
    CopyCase("tiny/TINY553", {{".EGRID", "ALONE.EGRID"}});
    ClearMessages();
    ASSERT_TRUE(Run("ktCommandImportGridInit", GridInitIDs(File("ALONE.EGRID"), "A")));
    EXPECT_EQ(store.Find("A")->FindPropertyManager("A_PROP")->GetInitPropertyCollection()->GetPropertyCount(), 4);
    // The notice about the missing init file, then the success message. The ID is new, so no
    // replacement notice is added.
    ASSERT_EQ(Infos().size(), 2u);
    EXPECT_NE(Infos()[0].find("没有找到网格文件 " + File("ALONE.EGRID") + " 的静态数据文件"), std::string::npos);
    // The start date comes from the init file's header, so without that file there is none.
    EXPECT_FALSE(store.Find("A")->HasStartDate());

    // An init file alone has no grid: refused, naming what is missing.
    CopyCase("tiny/TINY553", {{".INIT", "LONELY.INIT"}});
    ClearMessages();
    // The reverse case is not symmetrical: a grid without init data is imported, init data without
    // a grid is refused, and no model L may appear.
    EXPECT_FALSE(Run("ktCommandImportGridInit", GridInitIDs(File("LONELY.INIT"), "L")));
    ExpectReadRefused("读取网格和静态数据失败", File("LONELY.INIT"), "init alone", false);
    EXPECT_FALSE(store.Find("L"));
}

TEST_F(EclImport, AGridOnlyImportReadsNoPropertyArray) {
    // The third argument switches the file's properties off, although the init file lies beside
    // the grid.
    ASSERT_TRUE(Run("ktCommandImportGridInit", GridInitIDs(FixtureBase("spe1/SPE1CASE1") + ".EGRID", "M", "false")));
    AUptr<ktModel> model = store.Find("M");
    EXPECT_EQ(model->FindPropertyManager("M_PROP")->GetInitPropertyCollection()->GetPropertyCount(), 4);
    EXPECT_NE(Infos().back().find("静态属性个数=0"), std::string::npos);
    // The init file's header is still read: its start date is kept.
    EXPECT_TRUE(model->HasStartDate());
    // Packed as year, month, day: 1 January 2015.
    EXPECT_EQ(model->GetStartDate().ToInt(), 20150101);
}
