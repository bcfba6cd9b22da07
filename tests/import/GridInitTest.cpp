/*
 * Runs the grid import command on small INIT files that the tests generate themselves, then checks
 * the resulting model and the exact messages. Most tests go through a fixture that writes the
 * content to its folder, runs the command and leaves the model in a shared store under the ID M.
 * Importing again in the same test therefore replaces that model, and handles to its properties
 * have to be fetched anew. Messages accumulate between runs, so they are cleared wherever a later
 * check depends on one run alone. The failing cases also check that the store keeps what it had.
 */
#include <filesystem>
#include <fstream>

#include "ImportTestSupport.h"

using namespace importtest;

namespace {

class GridInit : public ImportTest {
protected:
    // Writes the content to `name` in the test folder and imports it as "M".
    bool Import(const TORVInitContent& content, const std::string& name = "BOX.INIT",
                const char* importProps = "true") {
        // The file has to be written before the command reads it. The result is the command's own
        // success flag, so refusals can be tested through the same helper.
        WriteInit(File(name), content);
        return Run("ktCommandImportGridInit", GridInitIDs(File(name), "M", importProps));
    }
    // Goes from the store to the model and then to its property manager, whose ID is the model's
    // ID plus "_PROP". An unknown model gives an empty pointer. The collection belongs to the
    // model stored at the time of the call, so call again after a new import.
    AUptr<ktPropertyCollection> Static(const char* model = "M") {
        AUptr<ktModel> m = store.Find(model);
        if (!m) return AUptr<ktPropertyCollection>();
        return m->FindPropertyManager(CString(model) + "_PROP")->GetInitPropertyCollection();
    }
};

}  // namespace

// The title is the text between the last separator, slash or backslash, and the last dot. Without
// a dot after that separator it is empty rather than the file name: CASE3 gives "", and so does
// D:\runs.old\CASE1, whose only dot is in the folder. Nothing before the dot, as in .INIT, also
// gives "".
TEST(GridInitTitle, FileNameWithoutFolderAndLastExtension) {
    const struct {
        const char* path;
        const char* title;
    } cases[] = {
        {"D:/runs/CASE1.INIT", "CASE1"},
        {"CASE1.INIT", "CASE1"},
        {"D:\\runs.old\\CASE1", ""},
        {"D:\\runs\\CASE1.A.INIT", "CASE1.A"},
        {"/tmp/x.y/CASE2.INIT", "CASE2"},
        {"CASE3", ""},
        {"D:/runs/.INIT", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ktCommandImportGridInit::GetPathTitle(c.path).str(), c.title) << c.path;
}

TEST_F(GridInit, BuildsTheModelWithItsManagersAndReportsIt) {
    TORVInitContent content = BoxInit(3, 2, 2, {0, 1, 2, 4, 7, 11});
    content.properties.push_back(MakeFloatPropBlock("PORO", "FRAC", {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}));
    content.properties.push_back(MakeIntPropBlock("SATNUM", "NULL", {1, 1, 2, 2, 3, 3}));
    ASSERT_TRUE(Import(content, "CASE1.INIT"));

    ASSERT_EQ(store.GetModelCount(), 1);
    AUptr<ktModel> model = store.Find("M");
    ASSERT_TRUE(model);
    EXPECT_EQ(model->GetModelName().str(), "CASE1");
    EXPECT_EQ(model->GetGrid()->GetName().str(), "CASE1");
    EXPECT_EQ(model->GetGrid()->GetCells(), 6);
    EXPECT_EQ(model->GetGrid()->GetTotalCells(), 12);
    ASSERT_EQ(model->GetPropertyManagerCount(), 1);
    AUptr<ktPropertyManager> props = model->FindPropertyManager("M_PROP");
    AUptr<ktWellManager> wells = model->FindWellManager("M_WELL");
    ASSERT_TRUE(props && wells);
    // Both managers must refer to the model's own grid object, not to an equal copy.
    EXPECT_EQ(props->GetGrid(), model->GetGrid());
    EXPECT_EQ(wells->GetGrid(), model->GetGrid());
    EXPECT_EQ(wells->GetWellCollectionCount(), 0);
    EXPECT_TRUE(wells->GetTestWellManager().IsEmpty());
    EXPECT_EQ(props->GetTotalTimeSteps(), 0);

    AUptr<ktPropertyCollection> init = props->GetInitPropertyCollection();
    ASSERT_TRUE(init);
    // Time step -1 marks the static collection, and its properties carry the same value; the
    // manager meanwhile counts no time steps.
    EXPECT_EQ(init->GetTimeStep(), -1);
    EXPECT_EQ(init->GetTime(), ktTime::GetTickCount());
    // The four generated properties come before the file's blocks, which is why PORO and SATNUM
    // are read at positions 4 and 5 below.
    EXPECT_EQ(PropertyNames(init), (std::vector<std::string>{"Cells", "IIndex", "JIndex", "KIndex", "PORO", "SATNUM"}));
    // The generated properties hold whole numbers but are typed as floats, and they have one value
    // per active cell, not per grid cell.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(init->GetPropertyAt(i)->GetUnit().str(), "NULL");
        EXPECT_EQ(init->GetPropertyAt(i)->GetDataType(), ktProperty::FloatType);
        EXPECT_EQ(init->GetPropertyAt(i)->GetTimeStep(), -1);
        EXPECT_EQ(init->GetPropertyAt(i)->GetDataCount(), 6);
    }
    // The file's blocks in file order: INTE gives integers, another type floats.
    AUptr<ktProperty> poro = init->GetPropertyAt(4), satnum = init->GetPropertyAt(5);
    EXPECT_EQ(poro->GetUnit().str(), "FRAC");
    EXPECT_EQ(poro->GetDataType(), ktProperty::FloatType);
    EXPECT_EQ(FloatValues(poro), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}));
    EXPECT_EQ(satnum->GetDataType(), ktProperty::IntType);
    EXPECT_EQ(IntValues(satnum), (std::vector<int>{1, 1, 2, 2, 3, 3}));
    EXPECT_EQ(poro->GetTimeStep(), -1);

    // 总单元个数 is NX*NY*NZ, 非零空隙体积单元个数 the number of GBDESC records.
    EXPECT_EQ(Errors(), std::vector<std::string>{});
    // The property count of 2 covers the file's blocks alone; the collection holds six with the
    // generated ones.
    EXPECT_EQ(Infos(), std::vector<std::string>{"从 " + File("CASE1.INIT") +
                                                " 输入网格和静态数据 到 M_PROP 成功； 模型相关信息： NX=3, NY=2, NZ=2, "
                                                "总单元个数=12, 非零空隙体积单元个数=6, 静态属性个数=2"});
}

TEST_F(GridInit, GeneratedIndexPropertiesAreOneBasedInGBDESCOrder) {
    // In a 2 x 2 x 1 grid, index 1 is i=1, j=0 and index 3 is i=1, j=1. One-based, that gives
    // cells 2 and 4, I 2 and 2, J 1 and 2, K 1 and 1.
    ASSERT_TRUE(Import(BoxInit(2, 2, 1, {1, 3})));
    AUptr<ktPropertyCollection> init = Static();
    // Made when first asked for, once; a copy shares the values.
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(init->GetPropertyAt(i)->HasData()) << i;
    // The copy has to be taken before the values exist. Only then does the equal pointer below
    // show that copies share values made later, rather than a buffer that was already there.
    const ktProperty copy = *init->GetPropertyAt(1);
    const AUptrArray<char> made = init->GetPropertyAt(1)->GetData();
    EXPECT_TRUE(init->GetPropertyAt(1)->HasData());
    EXPECT_EQ(copy.GetData().get(), made.get());
    EXPECT_EQ(init->GetPropertyAt(1)->GetData().get(), made.get());
    // Asking for IIndex must not build its neighbour JIndex; each property is made on its own
    // request.
    EXPECT_FALSE(init->GetPropertyAt(2)->HasData());
    EXPECT_EQ(FloatValues(init->GetPropertyAt(0)), (std::vector<float>{2, 4}));
    EXPECT_EQ(FloatValues(init->GetPropertyAt(1)), (std::vector<float>{2, 2}));
    EXPECT_EQ(FloatValues(init->GetPropertyAt(2)), (std::vector<float>{1, 2}));
    EXPECT_EQ(FloatValues(init->GetPropertyAt(3)), (std::vector<float>{1, 1}));

    // A 3 x 4 x 5 grid with every cell active, the records in reverse
    // natural order, one cell left out.
    std::vector<int> active;
    // The expected values are gathered in record order, in step with `active`, so entry n of each
    // list describes record n.
    std::vector<float> cells, is, js, ks;
    for (int k = 4; k >= 0; --k)
        for (int j = 3; j >= 0; --j)
            for (int i = 2; i >= 0; --i) {
                // The gap is natural index 1 + 3*2 + 12*3 = 43. With it and the reversed order, a
                // value worked out from the record's position instead of its stored index would be
                // wrong.
                if (i == 1 && j == 2 && k == 3) continue;
                active.push_back(i + 3 * j + 12 * k);
                cells.push_back(static_cast<float>(i + 3 * j + 12 * k + 1));
                is.push_back(static_cast<float>(i + 1));
                js.push_back(static_cast<float>(j + 1));
                ks.push_back(static_cast<float>(k + 1));
            }
    ClearMessages();
    ASSERT_TRUE(Import(BoxInit(3, 4, 5, active), "BIG.INIT"));
    // The import replaced model M, so the collection fetched earlier still belongs to the 2 x 2 x
    // 1 grid.
    init = Static();
    EXPECT_EQ(FloatValues(init->GetPropertyAt(0)), cells);
    EXPECT_EQ(FloatValues(init->GetPropertyAt(1)), is);
    EXPECT_EQ(FloatValues(init->GetPropertyAt(2)), js);
    EXPECT_EQ(FloatValues(init->GetPropertyAt(3)), ks);
    // The last message is taken because the replacement of the earlier model is reported before
    // the success.
    EXPECT_NE(Infos().back().find("总单元个数=60, 非零空隙体积单元个数=59, 静态属性个数=0"), std::string::npos);
}

TEST_F(GridInit, WithoutInitPropertiesOnlyTheFourGeneratedOnes) {
    TORVInitContent content = FullBoxInit(2, 1, 1);
    content.properties.push_back(MakeFloatPropBlock("PORO", "FRAC", {0.1f, 0.2f}));
    // Only the exact text "true" imports the file's blocks.
    for (const char* value : {"false", "TRUE", "1", ""}) {
        // Any other text, even an empty one, is a valid "no": the import succeeds and leaves PORO
        // out. Leaving the pair out altogether is an error, as tested further down.
        ClearMessages();
        ASSERT_TRUE(Import(content, "BOX.INIT", value)) << value;
        EXPECT_EQ(PropertyNames(Static()), (std::vector<std::string>{"Cells", "IIndex", "JIndex", "KIndex"})) << value;
        ASSERT_FALSE(Infos().empty());
        EXPECT_NE(Infos().back().find("静态属性个数=0"), std::string::npos) << Infos().back();
    }
}

TEST_F(GridInit, EmptyModelNameFromAPathWhoseLastDotIsInAFolder) {
    // On this platform a backslash is an ordinary file name character, so the
    // file really is named "runs.old\CASE1".
    ASSERT_TRUE(Import(FullBoxInit(1, 1, 1), "runs.old\\CASE1"));
    // The title rule still treats the backslash as a separator, so the last dot falls in the
    // folder part and the title is empty. That does not stop the import; the model and its grid
    // are simply stored without a name.
    EXPECT_EQ(store.Find("M")->GetModelName().str(), "");
    EXPECT_EQ(store.Find("M")->GetGrid()->GetName().str(), "");
}

TEST_F(GridInit, MissingIdentificationPairsEndTheCommandBeforeAnythingIsRead) {
    // The file is valid, so the missing pair is the one thing that can make the command fail.
    WriteInit(File("BOX.INIT"), FullBoxInit(2, 2, 2));
    // These are the literal keys the command looks up, "PropManangerID" included; a different
    // spelling here would remove nothing.
    for (const char* name : {"Vendor", "PathName", "ModelID", "PropManangerID", "WellManagerID", "IsImportInitProp"}) {
        ClearMessages();
        EXPECT_FALSE(Run("ktCommandImportGridInit", Without(GridInitIDs(File("BOX.INIT")), name))) << name;
        EXPECT_EQ(Errors(),
                  std::vector<std::string>{std::string("获取命令ktCommandImportGridInit的ID参数 ") + name + " 失败"});
        EXPECT_EQ(store.GetModelCount(), 0);
    }
    // The first missing pair in reading order is the one reported.
    ClearMessages();
    // PathName is reported although WellManagerID is missing too, because it is read earlier. The
    // order in which the pairs are removed plays no part.
    EXPECT_FALSE(Run("ktCommandImportGridInit", Without(Without(GridInitIDs(File("BOX.INIT")), "WellManagerID"),
                                                        "PathName")));
    EXPECT_EQ(Errors(), std::vector<std::string>{"获取命令ktCommandImportGridInit的ID参数 PathName 失败"});
}

TEST_F(GridInit, UnreadableFileLeavesTheStoreUnchanged) {
    // A good model is stored first so that the failures below have something they could damage.
    ASSERT_TRUE(Import(FullBoxInit(2, 2, 1)));
    AUptr<ktModel> before = store.Find("M");
    // The folder has the usual extension, so it cannot be refused by its name alone.
    std::filesystem::create_directories(File("folder.INIT"));
    std::ofstream(File("EMPTY.INIT")).close();
    std::ofstream(File("TEXT.INIT")) << "not a grid file\n";
    for (const std::string& path : {File("MISSING.INIT"), File("folder.INIT"), File("EMPTY.INIT"), File("TEXT.INIT")}) {
        ClearMessages();
        EXPECT_FALSE(Run("ktCommandImportGridInit", GridInitIDs(path))) << path;
        // A missing file and a folder are refused before any offset.
        ExpectReadRefused("读取网格和静态数据失败", path, path, path != File("MISSING.INIT") && path != File("folder.INIT"));
        // With no information message at all, a replacement cannot have been announced either.
        EXPECT_EQ(Infos(), std::vector<std::string>{}) << path;
        EXPECT_EQ(store.GetModelCount(), 1);
        // Compares the handles, so a rebuilt model with the same ID would fail.
        EXPECT_EQ(store.Find("M"), before);
    }
}

TEST_F(GridInit, SameModelIDReplacesTheOldModelAndSaysSo) {
    ASSERT_TRUE(Import(FullBoxInit(2, 2, 1), "FIRST.INIT"));
    // This handle is kept across the second import to show that replacing a model in the store
    // does not take it away from code still using it.
    AUptr<ktModel> first = store.Find("M");
    ClearMessages();
    ASSERT_TRUE(Import(FullBoxInit(3, 1, 1), "SECOND.INIT"));
    ASSERT_EQ(store.GetModelCount(), 1);
    AUptr<ktModel> second = store.Find("M");
    EXPECT_NE(second, first);
    EXPECT_EQ(second->GetModelName().str(), "SECOND");
    EXPECT_EQ(second->GetGrid()->GetCells(), 3);
    // The replacement is announced first and the success second; both belong to the second import
    // because the messages were cleared before it.
    ASSERT_EQ(Infos().size(), 2u);
    EXPECT_EQ(Infos()[0], "模型 M 已存在，已被新输入的模型替换");
    EXPECT_EQ(Infos()[1].rfind("从 " + File("SECOND.INIT") + " 输入网格和静态数据 到 M_PROP 成功", 0), 0u);
    // A holder of the old model keeps it whole.
    EXPECT_EQ(first->GetGrid()->GetCells(), 4);
    // The old model still has its 2*2*1 = 4 cells and its four generated properties, reachable
    // through its own manager.
    EXPECT_EQ(first->FindPropertyManager("M_PROP")->GetInitPropertyCollection()->GetPropertyCount(), 4);

    // Another ID adds a second model and replaces nothing.
    ClearMessages();
    WriteInit(File("THIRD.INIT"), FullBoxInit(1, 1, 1));
    ASSERT_TRUE(Run("ktCommandImportGridInit", GridInitIDs(File("THIRD.INIT"), "N")));
    EXPECT_EQ(store.GetModelCount(), 2);
    // A single message means success was reported without a replacement notice.
    EXPECT_EQ(Infos().size(), 1u);
}

TEST_F(GridInit, WithoutActiveViewOrStoreTheCommandFails) {
    // The file is readable, so the refusal can be put down to the absent view or store and not to
    // the input.
    WriteInit(File("BOX.INIT"), FullBoxInit(2, 2, 1));
    ExpectRefusedWithoutStore("ktCommandImportGridInit", GridInitIDs(File("BOX.INIT")));
    EXPECT_EQ(store.GetModelCount(), 0);
}
